#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once, with the 64-bit loader (which
# every machine here runs): headless (null display driver) and without the crash dialog, which
# would otherwise wait for ever.
#   make_wine_prefix.sh PREFIX LOADER
set -euo pipefail
prefix=$1 loader=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINELOADER=$loader
[ -f "$prefix/.rk-ready" ] && exit 0
rm -rf "$prefix"
timeout 300 "$loader" wineboot -i >/dev/null 2>&1
timeout 120 wineserver -w
timeout 60 "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 60 "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1
timeout 120 wineserver -w
touch "$prefix/.rk-ready"
