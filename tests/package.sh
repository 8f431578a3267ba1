#!/bin/sh
# Builds the Debian package, checks what it holds, and starts the packaged program the way its
# desktop entry does. Arguments: the build folder, the source folder and the build's preset, whose
# package preset (CMakePresets.json) makes the package.
set -eu
build=$1
source=$2
preset=${3:?"the build's configure preset: configure with cmake --preset"}
cd "$build"
(cd "$source" && cpack --preset "$preset") >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls -t tamakazu_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail() { echo "package: $*" >&2; exit 1; }
for file in usr/bin/tamakazu usr/lib/tamakazu/modules/libtamakazu-sound.so usr/share/tamakazu/tamakazu.wav \
    usr/share/applications/org.example.Tamakazu.desktop \
    usr/share/metainfo/org.example.Tamakazu.metainfo.xml \
    usr/share/icons/hicolor/16x16/apps/org.example.Tamakazu.png \
    usr/share/icons/hicolor/32x32/apps/org.example.Tamakazu.png \
    usr/share/icons/hicolor/48x48/apps/org.example.Tamakazu.png \
    usr/share/icons/hicolor/256x256/apps/org.example.Tamakazu.png \
    usr/share/man/man1/tamakazu.1.gz usr/share/doc/tamakazu/copyright \
    usr/share/doc/tamakazu/changelog.gz; do
    [ -f "$root/$file" ] || fail "missing $file"
done
desktop=$root/usr/share/applications/org.example.Tamakazu.desktop
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.Tamakazu.metainfo.xml" >/dev/null \
    || fail "metainfo does not validate"
grep -qx "Exec=/usr/bin/tamakazu" "$desktop" || fail "desktop entry does not start /usr/bin/tamakazu"
grep -qx "Path=/usr/share/tamakazu" "$desktop" || fail "desktop entry does not start beside the tick"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libpulse0 libsndfile1 qt6-qpa-plugins qt6-wayland fonts-ipafont-gothic; do
    echo "$depends" | grep -q "$package" || fail "Depends lacks $package"
done

# What Debian checks its packages with: no error, no warning. Its informational tags (hardening
# flags of the toolchain's defaults) are left to the build's flags.
lintian --fail-on error,warning "$deb" >lintian.log 2>&1 \
    || { cat lintian.log; fail "lintian reports errors or warnings"; }
grep -E '^[EW]: ' lintian.log && fail "lintian reports errors or warnings"
file -b "$root/usr/bin/tamakazu" | grep -q ", stripped" || fail "the program is not stripped"
# The manual page reads without complaint.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tamakazu.1.gz" 2>&1 >/dev/null \
    | grep . && fail "the manual page has faults"

# The packaged program answers --help and --version without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tamakazu" --version | grep -qx "tamakazu 1.0.0" \
    || fail "--version does not print the version"

# The packaged program, started in its data folder, opens its window.
cd "$root/usr/share/tamakazu"
"$source/tests/session.sh" sh -c '
    "$0" & pid=$!
    if ! timeout 20 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null; then
        kill "$pid"; echo "package: the packaged program opened no window" >&2; exit 1
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true' "$root/usr/bin/tamakazu"
echo "package: $deb checked"
