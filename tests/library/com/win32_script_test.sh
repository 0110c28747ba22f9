#!/usr/bin/env bash
# The control from VBScript under Wine: regsvr32 registers the library, the script host of the
# same architecture runs win32_script_test.vbs against the bundled sample, regsvr32 unregisters
# it. Passes when the script exits 0 and ends with its summary line.
#   win32_script_test.sh BUILD_DIR        (build/winNN; RK_WINE_LOADER names the loader)
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

# The prefix maps the whole file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
run_wine() { timeout 120 "$RK_WINE_LOADER" "$@"; }

library=$(windows_path "$(cd "$build/bin" && pwd)/RKAnimate2.ocx")
run_wine regsvr32 /s "$library"
trap 'run_wine regsvr32 /u /s "$library" || true' EXIT

status=0
out=$(run_wine cscript //nologo "$(windows_path "$here/win32_script_test.vbs")" \
  "$(windows_path "$(cd "$build/bin" && pwd)/sample.gif")" 2>&1 | tr -d '\r') || status=$?
printf '%s\n' "$out"
summary=$(printf '%s\n' "$out" | tail -n 1)
if [ "$status" -ne 0 ] || ! [[ $summary =~ ^script:\ [0-9]+\ checks,\ 0\ failed$ ]]; then
  echo "win32_script_test: the script failed (exit $status) or ended without its summary"
  exit 1
fi
