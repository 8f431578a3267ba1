#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: ctest's emulator for the Windows tests, and
# the launcher of the Windows program in tests/session.sh (TAMAKAZU_WINE).
#
#   tests/wine.sh PROGRAM.exe [ARGUMENTS...]
#   tests/wine.sh --prepare       makes the prefix (WINEPREFIX) and starts its server, which
#                                 runs until wineserver -k (tests/session.sh ends it)
#
# Without WINEPREFIX the prefix is one of the build's own, made once.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

prepare() { # how long the server outlives its last program: wineserver's -p
    local persistence=$1
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/.tamakazu-ready" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
        # Wine's own UI face (Tahoma), and the faces that stand in for the design's where Windows'
        # own are missing: the metric-compatible ones of Debian (the MS fonts are not free).
        fonts="$WINEPREFIX/drive_c/windows/Fonts"
        mkdir -p "$fonts"
        cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/fonts/opentype/ipafont-gothic/ipag*.ttf \
            /usr/share/fonts/truetype/liberation/LiberationSerif-*.ttf \
            /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
            /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$fonts/"
        touch "$WINEPREFIX/.tamakazu-ready"
    fi
    # One server for the prefix while the run lasts, so that each program starts at once and
    # programs started side by side never race to start one.
    wineserver "-p$persistence"
    # The prefix's services (winedevice, plugplay) start with its first program and stay while
    # the server does; started here, they hold no test's output open, which would keep ctest
    # waiting for the test's end long after it ended.
    /usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1
}

if [ "${1:-}" = --prepare ]; then
    prepare ""
    exit 0
fi

program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
    build=$(cd "$(dirname "$program")" && pwd)
    while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do build=$(dirname "$build"); done
    export WINEPREFIX=$build/wineprefix
    # Tests run side by side: the first makes the prefix, the others wait for it.
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        prepare 60
    ) 9>"$WINEPREFIX.lock"
fi
# Wine passes the host's QT_ variables on only as WINEQT_; Qt Test writes to the debugger output
# unless told otherwise; the offscreen platform finds fonts only in a folder it is given.
for variable in $(compgen -e | grep '^QT_' || true); do
    export "WINE$variable=${!variable}"
done
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR="Z:${WINEPREFIX}/drive_c/windows/Fonts"
# wine64 itself: the wine command asks for a 32-bit Wine, which 64-bit programs do not need.
exec /usr/lib/wine/wine64 "$program" "$@"
