#!/bin/sh
# Builds the Windows installer and the portable zip of a Windows build and tries both under Wine
# (tests/installer_win.py). Arguments: the build folder and the source folder.
set -eu
build=$1
source=$2
cd "$build"
rm -f tamakazu-*-win64.exe tamakazu-*-win64.zip
cpack -G "NSIS;ZIP" >cpack.log 2>&1 || { cat cpack.log; exit 1; }
echo "package: $(ls -l tamakazu-*-win64.exe tamakazu-*-win64.zip | awk '{ print $9 ": " $5 " bytes;" }' | xargs)"
exec "$source/tests/session.sh" /usr/bin/python3 "$source/tests/installer_win.py" \
    "$build/$(ls tamakazu-*-win64.exe)" "$build/$(ls tamakazu-*-win64.zip)"
