#!/usr/bin/env bash
# rkhost.exe under Wine without a display. With the control unregistered it registers the library
# beside it, plays the bundled sample, takes the keys it is given in order and quits on Esc; with
# --exit-after-ms alone it ends by itself; a file that does not exist is an error.
#   rkhost_test.sh BIN_DIR        (build/winNN/bin; RK_WINE_LOADER names the loader)
set -euo pipefail
bin=$(cd "$1" && pwd)

# The prefix maps the whole file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run_wine() { timeout 120 "$RK_WINE_LOADER" "$@"; }
library=$(windows_path "$bin/RKAnimate2.ocx")
unregister() { run_wine regsvr32 /u /s "$library" >/dev/null 2>&1 || true; }
unregister
trap unregister EXIT

# Posted keys are handled before any timer tick, so the timer's state after each is fixed.
have=$(run_wine "$bin/rkhost.exe" --trace --keys S,R,N,F,C,S,Esc --exit-after-ms 60000 | tr -d '\r')
want="registered RKAnimate2.ocx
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
[ "$have" = "loaded: timer on, done no" ] || { printf 'rkhost printed:\n%s\n' "$have"; exit 1; }

status=0
error=$(run_wine "$bin/rkhost.exe" --exit-after-ms 500 "$(windows_path "$bin/no-such.gif")" 2>&1 |
  tr -d '\r') || status=$?
if [ "$status" -ne 1 ] || [[ $error != *"no such file"* ]]; then
  printf 'rkhost with a missing file: exit %s, printed:\n%s\n' "$status" "$error"
  exit 1
fi
echo "rkhost: registered, played, took its keys and quit"
