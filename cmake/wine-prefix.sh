#!/bin/sh
# Prepares (or, with --wait, waits for the server of) a per-build Wine prefix.
set -e
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine64 puts the loader and the server here and nothing on PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ "$2" = "--wait" ]; then
  "$wineserver" -w || true
  exit 0
fi
if [ -f "$prefix/.xh-ready" ]; then
  exit 0
fi
mkdir -p "$prefix"
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
reg() { "$wine" reg "$@" >/dev/null 2>&1; }
reg add 'HKCU\Software\Wine' /v Version /d win10 /f
reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f
reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'Liberation Sans' /f
"$wineserver" -w
touch "$prefix/.xh-ready"
