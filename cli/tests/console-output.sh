#!/usr/bin/env bash
# What a command prints on a console, run as forgebench.exe (as a batch file
# starts it) and through forgebench.com (as a prompt runs `forgebench`):
# every character of a value whatever the console's code page, the exit
# status, redirected output kept apart from the console, and arguments passed
# on intact. Runs the programs under Wine on a pseudo-terminal of its own
# (script(1)), which Wine makes the program's console, with code page 437:
# text written there as UTF-8 bytes would show as "CafÃ©".
#
# usage: console-output.sh FORGEBENCH_EXE FORGEBENCH_COM WORK_DIR
# Runs in the caller's WINEPREFIX. Exits 77 (skipped) without Wine or
# script(1), 1 on any failure.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 FORGEBENCH_EXE FORGEBENCH_COM WORK_DIR" >&2
  exit 2
fi
exe=$1 com=$2 work=$3
wine=${WINE:-/usr/lib/wine/wine64}

skip() { echo "SKIP: $*"; exit 77; }

[ -x "$wine" ] || skip "$wine not found (Debian package wine64)"
command -v script >/dev/null || skip "script not found (Debian package bsdutils)"
export WINEDEBUG=${WINEDEBUG:--all}

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

rm -rf "$work"
mkdir -p "$work"
value='Café日本'
printf '[MOTD]\r\nLine2=%s\r\n' "$value" >"$work/Config.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs PROGRAM ARGUMENTS... on a terminal, standard output into the file
# $into if that is set; sets $status and $shown (what the terminal shows,
# without Wine's cursor controls and carriage returns).
on_terminal() {
  local program=$1
  shift
  local command
  command=$(printf '%q ' "$wine" "$(windows_path "$program")" "$@")
  [ -z "${into:-}" ] || command+=" >$(printf '%q' "$into")"
  timeout 120 script -qec "$command" /dev/null </dev/null >"$work/terminal.out" 2>&1
  status=$?
  shown=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/terminal.out" | tr -d '\r')
}
config=$(windows_path "$work/Config.txt")

for program in "$exe" "$com"; do
  name=$(basename "$program")
  on_terminal "$program" get MOTD.Line2 --file "$config"
  [ $status -eq 0 ] || fail "$name get exited with status $status: $shown"
  [ "$shown" = "$value" ] || fail "$name: the console shows '$shown', not '$value'"
done

# forgebench.com hands on forgebench.exe's exit status and error message.
on_terminal "$com" get No.Such --file "$config"
[ $status -eq 64 ] || fail "forgebench.com get No.Such exited with status $status, not 64"
grep -q "No.Such" <<<"$shown" || fail "forgebench.com get No.Such showed no message: '$shown'"
on_terminal "$com" get MOTD.Line2 --file "$(windows_path "$work/missing/Config.txt")"
[ $status -eq 2 ] || fail "forgebench.com on a missing file exited with status $status, not 2"

# Output sent to a file goes there, not to the console; errors still reach
# the console.
into=$work/out.txt on_terminal "$com" get MOTD.Line2 --file "$config"
if [ $status -ne 0 ] || [ "$(cat "$work/out.txt")" != "$value"$'\r' ] || [ -n "$shown" ]; then
  fail "forgebench.com get > file: status $status, file '$(cat "$work/out.txt")', console '$shown'"
fi
into=$work/out.txt on_terminal "$com" get No.Such --file "$config"
[ $status -eq 64 ] && [ ! -s "$work/out.txt" ] && grep -q "No.Such" <<<"$shown" \
  || fail "forgebench.com get No.Such > file: status $status, console '$shown'"

# Arguments with quotes, spaces and characters a prompt would treat specially
# arrive as they were given.
line='say "hi"  to   all & 100% ^ <you>'
on_terminal "$com" set "MOTD.Line1=$line" --file "$config"
[ $status -eq 0 ] || fail "forgebench.com set exited with status $status: $shown"
grep -qxF "Line1=$line"$'\r' "$work/Config.txt" || fail "forgebench.com set wrote: $(grep Line1 "$work/Config.txt")"

[ $failures -eq 0 ] || exit 1
echo "forgebench.exe and forgebench.com show $value; forgebench.com keeps statuses, redirections and arguments"
