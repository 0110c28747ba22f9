#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once, with the 64-bit loader (which
# every machine here runs): headless (null display driver) and without the crash dialog, which
# would otherwise wait for ever. Where the 32-bit loader starts too, the prefix must have been made
# while it did (wineboot sets up the 32-bit side through it): a prefix made without it is made
# again.
#   make_wine_prefix.sh PREFIX LOADER [LOADER32]
set -euo pipefail
prefix=$(realpath -m "$1") loader=$2 loader32=${3:-}
export WINEPREFIX=$prefix WINEDEBUG=-all WINELOADER=$loader
want=win64
if [ -n "$loader32" ] && timeout 30 "$loader32" --version >/dev/null 2>&1; then
  want="win32 win64"
fi
# .rk-ready holds the architectures the prefix was made for.
[ -f "$prefix/.rk-ready" ] && [ "$(cat "$prefix/.rk-ready")" = "$want" ] && exit 0
rm -rf "$prefix"
timeout 300 "$loader" wineboot -i >/dev/null 2>&1
timeout 120 wineserver -w
timeout 60 "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 60 "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1
timeout 120 wineserver -w
echo "$want" >"$prefix/.rk-ready"
