#!/usr/bin/env bash
# rkplay's window on a virtual display (Xvfb), driven through the X test extension as a person
# would drive it (x11_input):
#   - with no option it opens a window of the control's size, and Esc ends it with exit code 0;
#   - played once on the real clock, once the trace says the cycle is done the screen shows,
#     pixel for pixel, the last frame that `rkplay --virtual --dump` renders for the same file;
#   - a click on the canvas raises the control's MouseDown and Click events, resting the pointer
#     brings the hand and the tool tip, and the window manager's close request ends it with 0;
#   - the tool tip is a window of its own, sized to its text and inside the screen, even over a
#     canvas far smaller than the text, with every character in a font that has it;
#   - being asked to end (SIGTERM, as Ctrl-C) ends a window that waits with nothing due, with 0;
#   - when the display goes away rkplay ends instead of waiting for ever.
# Skipped (exit 77) where no virtual display can start.
#   rkplay_window_test.sh RKPLAY MATCHER INPUT SAMPLE WORK_DIR
# MATCHER is screen_frame_match, INPUT x11_input.
set -euo pipefail
rkplay=$1 matcher=$2 input=$3 sample=$4 work=$5
# Under the sanitizers: the display drivers SDL loads and unloads at run time (and the D-Bus
# library) leave allocations at exit that LeakSanitizer cannot attribute. rkplay's own leaks are
# checked by its other end-to-end tests, which open no window.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }
for tool in Xvfb:xvfb xwd:x11-apps; do
  command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} is not installed (Debian package ${tool#*:})"
done
rm -rf "$work"
mkdir -p "$work"
unset WAYLAND_DISPLAY

# The frames of one cycle played once, on the virtual clock.
"$rkplay" --virtual --no-loop --until-done --quiet --dump "$work/frames" "$sample" >/dev/null
last_frame=$(ls "$work"/frames/tick-*.png | tail -n 1)
# The canvas's size from the first dump's PNG header (width and height, big-endian, at 16).
read -r -a ihdr <<<"$(od -An -tu1 -j16 -N8 "$work/frames/tick-0000.png")"
want_size="$(( ihdr[2] * 256 + ihdr[3] ))x$(( ihdr[6] * 256 + ihdr[7] ))"

# -noreset: the server would start afresh, the pointer back in the middle, whenever its last
# client leaves, as between two players.
timeout 300 Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
players=()
stop() {
  for p in "${players[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
# shellcheck source=xvfb_display.sh
source "$(dirname "$0")/xvfb_display.sh"
wait_for_display

# The window of a player, by its title.
find_window() {
  local title="rkplay: $(basename "$sample")"
  eventually "$input" find "$title" >/dev/null && "$input" find "$title"
}
traced() { grep -qF -- "$1" "$work/trace.log"; }

# --- With no option: the window, and Esc ---
"$rkplay" "$sample" >"$work/default.log" 2>&1 </dev/null &
player=$!
players+=("$player")
window=$(find_window) || fail "no window appeared for rkplay with no option"
size=$("$input" size "$window")
[ "$size" = "$want_size" ] || fail "the window is $size, the control $want_size"
"$input" move "$window" 5 5  # the keys go where the pointer is: Xvfb has no window manager
"$input" key Escape
ended "$player"
[ "$status" = 0 ] || fail "Esc: rkplay ended with $status"
echo "no option: a $size window; Esc ended it with 0"

# --- Played once, traced: the last frame, a click, the hand and the tip, closing ---
"$input" move root 0 0  # away from the window (centred), where the tip would cover the canvas
"$rkplay" --window --trace --no-loop --tool-tip 'Hello, "tip"' "$sample" >"$work/trace.log" \
  2>"$work/trace-err.log" </dev/null &
player=$!
players+=("$player")
window=$(find_window) || fail "no window appeared for rkplay --window"
eventually traced '"done":true' || fail "the cycle did not end"
found=""
for _ in $(seq 40); do
  timeout 30 xwd -root -silent >"$work/shot.xwd" 2>/dev/null || continue
  found=$("$matcher" "$work/shot.xwd" "$last_frame") && break
  found=""
  sleep 0.25
done
[ -n "$found" ] || fail "the screen does not show the last frame $last_frame; see $work/shot.xwd"
echo "after $(grep -c '"tick"' "$work/trace.log") trace lines: $found"

"$input" move "$window" 10 12
"$input" click 1
eventually traced '{"event":"Click"}' || fail "a click raised no Click event"
traced '{"event":"MouseDown","button":1,"shift":0,"x":10,"y":12}' ||
  fail "the click's MouseDown did not say button 1 at 10,12"
traced '{"event":"MouseUp","button":1,"shift":0,"x":10,"y":12}' || fail "no MouseUp"
"$input" move "$window" 20 20
eventually traced '{"tool_tip":"Hello, \"tip\"","box":' || fail "resting the pointer showed no tool tip"
traced '{"pointer":"hand"}' || fail "the pointer over the canvas is not the hand"
echo "a click raised MouseDown, MouseUp and Click; resting brought the hand and the tip"

"$input" close "$window"
ended "$player"
[ "$status" = 0 ] || fail "the close request: rkplay ended with $status"
[ ! -s "$work/trace-err.log" ] || fail "rkplay wrote to stderr"
echo "the window manager's close request ended it with 0"

# --- A long tool tip over a 30 x 30 canvas: a window of its own, inside the screen ---
# A 30 x 30 screen with one red pixel: header, screen, two colours, the image, its LZW data.
printf 'GIF89a\x1e\x00\x1e\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff' >"$work/small.gif"
printf '\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b' >>"$work/small.gif"
tip='Smile! Click to greet 你好'
"$input" move root 0 0
"$rkplay" --window --trace --tool-tip "$tip" "$work/small.gif" >"$work/tip.log" 2>&1 </dev/null &
player=$!
players+=("$player")
window=$(eventually "$input" find "rkplay: small.gif") || fail "no window for the small GIF"
"$input" move "$window" 15 15
tip_traced() { grep -F -- "{\"tool_tip\":\"$tip\",\"box\":" "$work/tip.log"; }
line=$(eventually tip_traced) || fail "resting the pointer showed no tool tip over the small canvas"
tip_window=$("$input" find "rkplay tool tip") || fail "the tool tip is no window of its own: $line"
read -r x y w h <<<"$(sed 's/.*"box":\[\([-0-9]*\),\([-0-9]*\),\([0-9]*\),\([0-9]*\)\].*/\1 \2 \3 \4/' <<<"$line")"
[ "$("$input" size "$tip_window")" = "${w}x${h}" ] || fail "the tip window is not the box traced"
[ "$w" -gt 100 ] || fail "the tip ($w wide) is not sized to its text"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 640 ] && [ $((y + h)) -le 480 ] ||
  fail "the tip at $x,$y ($w x $h) leaves the 640 x 480 screen"
if [ -n "$(fc-list ':charset=4f60' file 2>/dev/null)" ]; then
  grep -qF '"missing":0' <<<"$line" || fail "characters of the tip have no font: $line"
  echo "the tip: a ${w} x ${h} window at $x,$y over a 30 x 30 canvas, every character in a font"
else
  echo "the tip: a ${w} x ${h} window at $x,$y over a 30 x 30 canvas (no font here has 你好)"
fi
# One frame shown: the player waits on the display alone, with no tick due, when it is asked to
# end (SIGTERM; Ctrl-C is the same request, but a script's background jobs ignore it).
kill -TERM "$player"
ended "$player"
[ "$status" = 0 ] || fail "SIGTERM to a window waiting for input: rkplay ended with $status"
echo "SIGTERM ended a window waiting with no tick due, with 0"

# --- The display goes away under a playing window ---
"$rkplay" "$sample" >"$work/gone.log" 2>&1 </dev/null &
player=$!
players+=("$player")
find_window >/dev/null || fail "no window appeared for the last run"
kill "$xvfb"
ended "$player"
[ "$status" != "still running" ] || fail "rkplay kept running after its display went away"
echo "the display went away: rkplay ended with $status"
