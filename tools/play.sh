#!/usr/bin/env bash
# Plays the bundled sample (or the given arguments) with rkplay. On a desktop it plays in a window
# until it is closed; in a terminal it plays there until interrupted; elsewhere it plays one cycle
# on the virtual clock and writes the frames and a contact sheet to build/play/.
set -euo pipefail
cd "$(dirname "$0")/.."
player=build/bin/rkplay
if [ -t 1 ]; then
  exec "$player" "$@"  # the window where a display is there, else the terminal
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" --window "$@"  # says why when the display cannot be opened
fi
out=build/play
rm -rf "$out"
mkdir -p "$out"
"$player" --virtual --until-done --quiet --dump "$out" --contact-sheet "$out/contact-sheet.png" "$@"
echo "rkplay: played one cycle; frames in $out/tick-*.png, all of them side by side in $out/contact-sheet.png"
