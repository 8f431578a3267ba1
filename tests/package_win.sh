#!/bin/sh
# Builds the Windows installer and the portable zip of a Windows build and tries both under Wine
# (tests/installer_win.py). Arguments: the build folder, the source folder and the build's preset,
# whose package preset (CMakePresets.json) makes them.
set -eu
build=$1
source=$2
preset=${3:?"the build's configure preset: configure with cmake --preset"}
cd "$build"
rm -f tamakazu-*-win64.exe tamakazu-*-win64.zip
(cd "$source" && cpack --preset "$preset") >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls -l tamakazu-*-win64.exe tamakazu-*-win64.zip | awk '{ print "package: " $9 ", " $5 " bytes" }'
# A session of its own, without the Wine prefix a session may make for the other tests: the
# installer is tried in a prefix that nothing has run in, which the test makes itself.
exec env -u TAMAKAZU_WINE -u WINEPREFIX "$source/tests/session.sh" \
    /usr/bin/python3 "$source/tests/installer_win.py" \
    "$build/$(ls tamakazu-*-win64.exe)" "$build/$(ls tamakazu-*-win64.zip)"
