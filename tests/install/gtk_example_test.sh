#!/usr/bin/env bash
# The GTK example host, built from a copy of examples/ against a temporary install alone, playing
# the installed sample in its window on a virtual display (Xvfb), driven as a person would drive
# it (x11_input):
#   - its window has the canvas's size, and the screen shows, pixel for pixel, one of the frames
#     that the installed `rkplay --virtual --dump` renders for the same file;
#   - a click on the canvas raises MouseDown, MouseUp and Click at the place clicked;
#   - Esc, the window manager's close request and --quit-after-ms each end it with exit code 0.
# Skipped (exit 77) where Xvfb or xwd is missing, GTK 3 is not found or no virtual display starts.
#   gtk_example_test.sh SOURCE_DIR BUILD_DIR LIBDIR CMAKE GENERATOR CXX MATCHER INPUT
# MATCHER is screen_frame_match, INPUT x11_input.
set -euo pipefail
source_dir=$1 build_dir=$2 libdir=$3 cmake=$4 generator=$5 cxx=$6 matcher=$7 input=$8

skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
  echo "FAILED: $*" >&2
  for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2
  exit 1
}
for tool in Xvfb:xvfb xwd:x11-apps; do
  command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} is not installed (Debian package ${tool#*:})"
done
command -v pkg-config >/dev/null && pkg-config --exists gtk+-3.0 ||
  skip "GTK 3 is not found by pkg-config (Debian package libgtk-3-dev)"

work=$(mktemp -d "${TMPDIR:-/tmp}/rkanimate2 gtk example.XXXXXX")
xvfb=""
players=()
stop() {
  for p in "${players[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
export XDG_DATA_HOME="$work/data home" XDG_DATA_DIRS="$work/no data"
unset DESTDIR WAYLAND_DISPLAY
# GTK alone, without the accessibility bus or a desktop's settings.
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GTK_THEME=Adwaita

prefix="$work/prefix with spaces"
"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
cp -r "$source_dir/examples" "$work/example"
"$cmake" -S "$work/example" -B "$work/example build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 || fail "configuring the examples"
"$cmake" --build "$work/example build" >"$work/build.log" 2>&1 || fail "building the examples"
example="$work/example build/rkanimate2_gtk_example"
[ -x "$example" ] || fail "GTK 3 was found, yet the GTK example was not built"
sample="$prefix/share/rkanimate2/sample.gif"

# Every frame of four cycles of the sample, on the virtual clock, by the installed rkplay.
"$prefix/bin/rkplay" --virtual --ticks 40 --quiet --dump "$work/frames" "$sample" >/dev/null
read -r width height < <(od -An -tu2 -j6 -N4 "$sample")

timeout 300 Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
# shellcheck source=../tools/xvfb_display.sh
source "$source_dir/tests/tools/xvfb_display.sh"
wait_for_display

title="rkanimate2_gtk_example: sample.gif"
find_window() { eventually "$input" find "$title" >/dev/null && "$input" find "$title"; }
printed() { grep -qxF -- "$1" "$work/play.log"; }

# --- The window, a frame on the screen, a click, Esc ---
"$input" move root 0 0
"$example" >"$work/play.log" 2>"$work/play-err.log" </dev/null &
player=$!
players+=("$player")
window=$(find_window) || fail "no window appeared"
size=$("$input" size "$window")
[ "$size" = "${width}x${height}" ] || fail "the window is $size, the canvas ${width}x${height}"
found=""
for _ in $(seq 40); do
  timeout 30 xwd -root -silent >"$work/shot.xwd" 2>/dev/null || continue
  found=$("$matcher" "$work/shot.xwd" "$work"/frames/tick-*.png) && break
  found=""
  sleep 0.25
done
[ -n "$found" ] || fail "the screen shows none of rkplay's frames of the sample"
echo "a ${size} window; on the screen: $found"

"$input" move "$window" 10 12
"$input" click 1
eventually printed "event: Click" || fail "a click raised no Click event"
printed "event: MouseDown 1 0 10 12" || fail "the click's MouseDown did not say button 1 at 10,12"
printed "event: MouseUp 1 0 10 12" || fail "the click's MouseUp did not say button 1 at 10,12"
echo "a click raised MouseDown, MouseUp and Click at 10,12"
"$input" key Escape  # the keys go where the pointer is: Xvfb has no window manager
ended "$player"
[ "$status" = 0 ] || fail "Esc: the example ended with $status"
echo "Esc ended it with 0"

# --- The window manager's close request ---
"$example" >"$work/close.log" 2>&1 </dev/null &
player=$!
players+=("$player")
window=$(find_window) || fail "no window appeared for the second run"
"$input" close "$window"
ended "$player"
[ "$status" = 0 ] || fail "the close request: the example ended with $status"
echo "the close request ended it with 0"

# --- --quit-after-ms ---
start=$(date +%s%N)
"$example" --quit-after-ms 1000 >"$work/quit.log" 2>&1 </dev/null &
player=$!
players+=("$player")
ended "$player"
[ "$status" = 0 ] || fail "--quit-after-ms 1000: the example ended with $status"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed_ms" -ge 1000 ] || fail "--quit-after-ms 1000 ended it after $elapsed_ms ms"
echo "--quit-after-ms 1000 ended it with 0 after $elapsed_ms ms"
[ ! -s "$work/play-err.log" ] || fail "the example wrote to stderr"
echo "gtk_example_test: passed"
