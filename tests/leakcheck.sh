#!/bin/sh
# In the sanitizer build: the program's own end, after CLOSE, runs the leak check. A library
# preloaded into it leaks 12,345 bytes; the report must name them and the status must say so.
# Runs inside tests/session.sh; the arguments are the built program and the leaking library.
set -eu
program=$1
leak=$2
fail() { echo "leakcheck: $*" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

LD_PRELOAD=$leak ASAN_OPTIONS=verify_asan_link_order=0 "$program" 2>"$log" & pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || { kill "$pid"; fail "no window"; }
xdotool windowfocus --sync "$window" key alt+c
status=0
wait "$pid" || status=$?
grep -q "12345 byte(s) leaked" "$log" || { cat "$log" >&2; fail "the planted leak was not reported"; }
[ "$status" -ne 0 ] || fail "a leak ended with status 0"
echo "leakcheck: passed (status $status)"
