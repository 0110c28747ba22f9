#!/usr/bin/env bash
# rkhost.exe under Wine without a display. With the control unregistered it registers the library
# beside it, plays the bundled sample in a window whose client area is the picture's size, takes
# the keys it is given in order and quits on Esc; with --exit-after-ms alone it ends by itself;
# with only the other architecture's library registered it registers its own; a file that does not
# exist or that it cannot play is an error.
#   rkhost_test.sh BIN_DIR [OTHER_BIN_DIR]
# BIN_DIR is build/winNN/bin, OTHER_BIN_DIR the other architecture's; RK_WINE_LOADER names the
# loader, RK_OTHER_WINE_LOADER the other architecture's.
set -euo pipefail
bin=$(cd "$1" && pwd)
other=${2:+$(cd "$2" && pwd)}

# The prefix maps the whole file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run_wine() { timeout 120 "$RK_WINE_LOADER" "$@"; }
run_other_wine() { WINELOADER=$RK_OTHER_WINE_LOADER timeout 120 "$RK_OTHER_WINE_LOADER" "$@"; }
library=$(windows_path "$bin/RKAnimate2.ocx")
other_library=${other:+$(windows_path "$other/RKAnimate2.ocx")}
work=$(mktemp -d)
unregister() {
  if [ -n "$other" ]; then
    run_other_wine regsvr32 /u /s "$other_library" >/dev/null 2>&1 || true
  fi
  run_wine regsvr32 /u /s "$library" >/dev/null 2>&1 || true
}
unregister
trap 'unregister; rm -rf "$work"' EXIT

# The sample's logical screen, from its header: the window's client area and the control.
read -r width height < <(od -An -tu2 -j6 -N4 "$bin/sample.gif")
sizes="sizes: window's client $width x $height, control $width x $height"

# Posted keys are handled before any timer tick, so the timer's state after each is fixed.
have=$(run_wine "$bin/rkhost.exe" --trace --keys S,R,N,F,C,S,Esc --exit-after-ms 60000 | tr -d '\r')
want="registered RKAnimate2.ocx
$sizes
loaded: timer on, done no
S: timer off, done no
R: timer on, done no
N: timer on, done no
F: timer on, done no
C: timer on, done no
S: timer off, done no
Esc: quitting"
if [ "$have" != "$want" ]; then
  printf 'rkhost printed:\n%s\n\ninstead of:\n%s\n' "$have" "$want"
  exit 1
fi

# Registered now: it plays and ends by itself.
have=$(run_wine "$bin/rkhost.exe" --trace --exit-after-ms 500 | tr -d '\r')
if [ "$have" != "$sizes"$'\n'"loaded: timer on, done no" ]; then
  printf 'rkhost printed:\n%s\n' "$have"
  exit 1
fi

# Only the other architecture's library registered: the program identifier is known, the class
# is not, in this architecture's view.
if [ -n "$other" ]; then
  unregister
  run_other_wine regsvr32 /s "$other_library"
  have=$(run_wine "$bin/rkhost.exe" --trace --exit-after-ms 500 | tr -d '\r')
  want="registered RKAnimate2.ocx"$'\n'"$sizes"$'\n'"loaded: timer on, done no"
  if [ "$have" != "$want" ]; then
    printf 'rkhost beside the other architecture'"'"'s library printed:\n%s\n' "$have"
    exit 1
  fi
fi

# Files: what rkhost says and its exit code. A GIF of one frame (1 x 1, the palette ending in
# black so that the frame marker follows its zero bytes) plays.
gif_screen='GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00'
gif_frame='\x21\xf9\x04\x00\x0a\x00\x00\x00'  # graphic control extension, delay 10
gif_frame+='\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'  # the image, LZW
printf "$gif_screen$gif_frame\x3b" >"$work/one-frame.gif"
printf '' >"$work/empty.gif"
printf 'Hello, this is text.\r\n' >"$work/text.gif"
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00' \
  >"$work/png-renamed.gif"
printf "$gif_screen\x3b" >"$work/no-frames.gif"
cases=(  # file, exit code, what it prints
  "one-frame.gif|0|"
  "no-such.gif|1|rkhost: no such file: "
  "empty.gif|1|rkhost: cannot play "
  "text.gif|1|rkhost: cannot play "
  "png-renamed.gif|1|rkhost: cannot play "
  "no-frames.gif|1|rkhost: cannot play "
)
for case in "${cases[@]}"; do
  IFS='|' read -r name want_status want_text <<<"$case"
  status=0
  have=$(run_wine "$bin/rkhost.exe" --exit-after-ms 300 "$(windows_path "$work/$name")" 2>&1 |
    tr -d '\r') || status=$?
  if [ "$status" -ne "$want_status" ] || [[ $have != *"$want_text"* ]]; then
    printf 'rkhost with %s: exit %s, printed:\n%s\n' "$name" "$status" "$have"
    exit 1
  fi
done
echo "rkhost: registered, played, took its keys and quit; refused what it cannot play"
