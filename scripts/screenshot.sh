#!/usr/bin/env bash
# Starts a program under a private Xvfb display, waits, saves a screenshot of
# the whole screen, and ends the program.
#   scripts/screenshot.sh OUT.png SECONDS PROGRAM [ARGS...]
# With RP_XDOTOOL="key ...", runs xdotool with those words before the shot.
set -euo pipefail
out=$1; wait_s=$2; shift 2
disp=:$((90 + RANDOM % 9))
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$disp "$@" >/tmp/screenshot-app.log 2>&1 &
app=$!
sleep "$wait_s"
if [ -n "${RP_XDOTOOL:-}" ]; then DISPLAY=$disp xdotool $RP_XDOTOOL; sleep 1; fi
DISPLAY=$disp import -window root "$out"
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
