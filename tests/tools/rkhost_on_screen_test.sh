#!/usr/bin/env bash
# rkhost.exe on a screen: Wine's X11 driver on a virtual display (Xvfb), in a prefix of its own
# whose graphics driver is the default one. The screen is captured while the sample plays until
# one of the frames the Linux control renders for the same file shows on it pixel for pixel,
# wherever the window is and whichever frame of the cycle it is at; then rkhost must end by itself
# with exit code 0. Skipped (exit 77) where no virtual display can start.
#   rkhost_on_screen_test.sh BIN_DIR RKPLAY MATCHER TEST_PREFIX WORK_DIR
# BIN_DIR is build/winNN/bin, RKPLAY the Linux host, MATCHER screen_frame_match, TEST_PREFIX the
# Windows tests' prefix that this test's prefix is made from; RK_WINE_LOADER names the loader.
set -euo pipefail
bin=$(cd "$1" && pwd) rkplay=$2 matcher=$3 test_prefix=$4 work=$5
skip() { echo "skipped: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
command -v xwd >/dev/null || skip "xwd is not installed (Debian package x11-apps)"
mkdir -p "$work"

# The expected frames: one whole cycle of the sample and the first frame of the next.
frames=$work/frames
rm -rf "$frames"
"$rkplay" --virtual --ticks 11 --quiet --dump "$frames" "$bin/sample.gif" >/dev/null

# This test's prefix, one for each architecture (rkhost registers the library of its own in it,
# and the other architecture's must not stand in its way), made from the test prefix whenever that
# is made again: its files as hard links, which cost no disk, except the registry files: Wine
# writes into a file with several links in place, so each prefix gets copies of its own. The
# copy's graphics driver is the default one instead of the null one.
prefix=$work/wineprefix
if [ ! "$prefix/.rk-on-screen-ready" -nt "$test_prefix/.rk-ready" ]; then
  rm -rf "$prefix"
  cp -al "$test_prefix" "$prefix"
  for registry in "$prefix"/*.reg; do
    cp --remove-destination "$test_prefix/${registry##*/}" "$registry"
  done
  sed -i '/^"Graphics"="null"$/d' "$prefix/user.reg"
  touch "$prefix/.rk-on-screen-ready"
fi
export WINEPREFIX=$prefix

# A virtual display on a free number, which Xvfb picks and writes once it accepts clients.
rm -f "$work/display"
timeout 300 Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
stop() {
  timeout 30 wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT
# shellcheck source=xvfb_display.sh
source "$(dirname "$0")/xvfb_display.sh"
wait_for_display

timeout 120 "$RK_WINE_LOADER" "$bin/rkhost.exe" --exit-after-ms 5000 >"$work/rkhost.log" 2>&1 &
host=$!
found=""
while kill -0 "$host" 2>/dev/null; do
  sleep 0.5
  timeout 30 xwd -root -silent >"$work/shot.xwd" 2>/dev/null || continue
  if found=$("$matcher" "$work/shot.xwd" "$frames"/tick-*.png); then break; fi
  found=""
done
status=0
wait "$host" || status=$?
if [ -z "$found" ]; then
  echo "no frame of the sample showed on the screen; the last capture is $work/shot.xwd"
  cat "$work/rkhost.log"
  exit 1
fi
echo "$found"
[ "$status" -eq 0 ] || { echo "rkhost ended with exit code $status"; cat "$work/rkhost.log"; exit 1; }
