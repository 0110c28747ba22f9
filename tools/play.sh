#!/usr/bin/env bash
# Plays the bundled sample (or the given arguments) with rkplay. In a terminal it plays until
# interrupted; elsewhere it plays one cycle on the virtual clock and writes the frames and a
# contact sheet to build/play/.
set -euo pipefail
cd "$(dirname "$0")/.."
player=build/bin/rkplay
if [ -t 1 ]; then
  exec "$player" "$@"
fi
out=build/play
rm -rf "$out"
mkdir -p "$out"
"$player" --virtual --until-done --quiet --dump "$out" --contact-sheet "$out/contact-sheet.png" "$@"
echo "rkplay: played one cycle; frames in $out/tick-*.png, all of them side by side in $out/contact-sheet.png"
