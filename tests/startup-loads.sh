#!/bin/sh
# What the program loads to open its window: the sound libraries are not linked, no image-format
# or input-method plugin is loaded, and the sound module comes in once the window is up, with no
# key pressed.
# Runs inside tests/session.sh; the argument is the built program.
set -eu
program=$1
fail() { echo "startup-loads: $*" >&2; exit 1; }

if readelf -d "$program" | grep -E 'NEEDED.*(libpulse|libsndfile|libsamplerate)'; then
    fail "the program links the sound libraries"
fi
"$program" & pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || fail "no window"
sleep 0.5
if grep -E 'imageformats|platforminputcontexts|libjpeg' "/proc/$pid/maps"; then
    fail "something the window does not need was loaded"
fi
timeout 10 sh -c "until grep -q libtamakazu-sound /proc/$pid/maps; do sleep 0.05; done" \
    || fail "the sound module was not loaded once the window was up"
echo "startup-loads: passed"
