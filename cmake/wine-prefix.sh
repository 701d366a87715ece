#!/bin/sh
# Prepares a per-build Wine prefix and starts the Wine session the tests share; with --wait,
# ends that session.
#   wine-prefix.sh PREFIX [DESKTOP_HOLDER.exe]   or   wine-prefix.sh PREFIX --wait
set -e
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine64 puts the loader and the server here and nothing on PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ "$2" = "--wait" ]; then
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w || true
  exit 0
fi
if [ ! -f "$prefix/.xh-ready" ]; then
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
fi
# The first program of a Wine session starts the server and boots the session (services,
# device drivers, desktop); those inherit its output and live until the session ends, so CTest
# counted the whole session as that test's time, and programs started meanwhile waited for the
# boot. So the session is booted here, once, with its output going nowhere, on a server that
# stays up between the tests (a minute after its last program, or until --wait ends it).
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
"$wine" reg query 'HKCU\Software\Wine' /v Version </dev/null >/dev/null 2>&1
# Wine ends the desktop as soon as no program uses it, and the next GUI program boots it again
# (seconds under load: a GUI program run six times by its usage test took 95 s). A holder keeps
# it up for the session; the session's end (--wait) ends the holder.
if [ -n "${2:-}" ] && [ -f "$2" ]; then
  "$wine" "$2" </dev/null >/dev/null 2>&1 &
fi
