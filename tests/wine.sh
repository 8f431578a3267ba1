#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: ctest's emulator for the Windows tests.
# The Wine prefix, its server and the fonts are the caller's (tests/session.sh sets them up)
# or else made here, in a folder of the build's own, once.
set -euo pipefail
program=$1
shift
build=$(cd "$(dirname "$program")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do build=$(dirname "$build"); done
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine passes the host's QT_ variables on only as WINEQT_; Qt Test writes to the debugger
# output unless told otherwise.
for variable in $(compgen -e | grep '^QT_' || true); do
    export "WINE$variable=${!variable}"
done
export WINEQT_FORCE_STDERR_LOGGING=1
# Qt's DLLs and plugins are beside the program, in the build's top folder.
export WINEPATH="$build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    (flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
        fi) 9>"$build/.wineprefix.lock"
fi
exec wine "$program" "$@"
