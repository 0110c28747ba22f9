#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once: headless (null display driver)
# and without the crash dialog, which would otherwise wait for ever.
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all
[ -f "$prefix/.rk-ready" ] && exit 0
rm -rf "$prefix"
timeout 300 wine wineboot -i >/dev/null 2>&1
timeout 120 wineserver -w
timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1
timeout 120 wineserver -w
touch "$prefix/.rk-ready"
