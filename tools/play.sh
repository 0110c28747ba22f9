#!/usr/bin/env bash
# Plays the bundled sample (or the given arguments) with rkplay. On a desktop it plays in a window
# until it is closed; in a terminal it plays there until interrupted; elsewhere (or where the
# display named cannot be opened) it plays one cycle on the virtual clock and writes the frames and
# a contact sheet to build/play/.
set -euo pipefail
cd "$(dirname "$0")/.."
player=build/bin/rkplay
if [ -t 1 ]; then
  exec "$player" "$@"  # the window where a display is there, else the terminal
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Where the display named cannot be opened, the frames are written as without one.
  status=0
  { why=$("$player" --window "$@" 2>&1 >&3) || status=$?; } 3>&1
  [ "$status" -eq 0 ] && exit 0
  case $why in
    *"cannot open a window"*) echo "$why; writing the frames instead" >&2 ;;
    *) echo "$why" >&2; exit "$status" ;;
  esac
fi
out=build/play
rm -rf "$out"
mkdir -p "$out"
"$player" --virtual --until-done --quiet --dump "$out" --contact-sheet "$out/contact-sheet.png" "$@"
echo "rkplay: played one cycle; frames in $out/tick-*.png, all of them side by side in $out/contact-sheet.png"
