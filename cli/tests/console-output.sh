#!/usr/bin/env bash
# What a command prints on a console: every character of a value, whatever
# the console's code page. Runs forgebench.exe under Wine on a pseudo-terminal
# of its own (script(1)), which Wine makes the program's console, with code
# page 437: text written there as UTF-8 bytes would show as "CafÃ©".
#
# usage: console-output.sh FORGEBENCH_EXE WORK_DIR
# Runs in the caller's WINEPREFIX. Exits 77 (skipped) without Wine or
# script(1), 1 on any failure.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FORGEBENCH_EXE WORK_DIR" >&2
  exit 2
fi
exe=$1 work=$2
wine=${WINE:-/usr/lib/wine/wine64}

die() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

[ -x "$wine" ] || skip "$wine not found (Debian package wine64)"
command -v script >/dev/null || skip "script not found (Debian package bsdutils)"
export WINEDEBUG=${WINEDEBUG:--all}

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

rm -rf "$work"
mkdir -p "$work"
value='Café日本'
printf '[MOTD]\r\nLine2=%s\r\n' "$value" >"$work/Config.txt"

command=$(printf '%q ' "$wine" "$(windows_path "$exe")" get MOTD.Line2 --file "$(windows_path "$work/Config.txt")")
timeout 120 script -qec "$command" /dev/null </dev/null >"$work/terminal.out" 2>&1
rc=$?
[ $rc -eq 0 ] || { cat "$work/terminal.out" >&2; die "forgebench get exited with status $rc"; }

# What the terminal shows: without Wine's cursor controls and carriage returns.
shown=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/terminal.out" | tr -d '\r')
[ "$shown" = "$value" ] || die "the console shows '$shown', not '$value'"
echo "the console shows $shown"
