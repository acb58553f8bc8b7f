#!/usr/bin/env bash
# Runs a command on an X display of its own (xvfb-run) with a wineserver of
# its own: Wine's desktop belongs to the display of the wineserver that runs,
# so the one of the headless tests must end first, and this one before they
# go on. Tests that use it run alone (RUN_SERIAL).
#
# usage: on-display.sh COMMAND [ARGUMENTS...]
# Exits 77 (skipped) without xvfb-run, else with the command's status.
set -uo pipefail
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run not found (Debian package xvfb)"; exit 77; }
"$wineserver" -w
xvfb-run -a -s "-screen 0 1024x768x24" "$@"
rc=$?
"$wineserver" -w
exit $rc
