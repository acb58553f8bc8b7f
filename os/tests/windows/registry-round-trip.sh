#!/usr/bin/env bash
# The remembered location in the registry, through the program itself. `reg
# add` puts a location at HKEY_CURRENT_USER\Software\Ravelin, value "Config
# Location", as an expandable string naming its folder by an environment
# variable; the program starts, reads it into its location field with the
# variable put in, and at exit stores the field again, as a plain string,
# where `reg query` must find the expanded path. The type changes only if the
# program both read the value and wrote it back, and the text only if it
# expanded the variable.
#
# usage: registry-round-trip.sh FORGEBENCH_EXE CONFIG_TXT WORK_DIR
# Runs in the caller's WINEPREFIX, on an X display (on-display.sh gives it
# one): the window is closed as a user would close it, by the close message
# `taskkill` sends, and the question whether to save, which only its buttons
# answer, gets No from the keyboard (Alt+N, with xdotool). Exits 77 (skipped)
# without Wine or xdotool, 1 on any failure.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 FORGEBENCH_EXE CONFIG_TXT WORK_DIR" >&2
  exit 2
fi
exe=$1 config=$2 work=$3
wine=${WINE:-/usr/lib/wine/wine64}

die() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

[ -x "$wine" ] || skip "$wine not found (Debian package wine64)"
command -v xdotool >/dev/null || skip "xdotool not found (Debian package xdotool)"
export WINEDEBUG=${WINEDEBUG:--all}

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
key='HKCU\Software\Ravelin'

rm -rf "$work"
mkdir -p "$work"
cp "$config" "$work/Config.txt" || die "cannot copy $config"
location=$(windows_path "$work/Config.txt")

"$wine" reg delete "$key" /f >/dev/null 2>&1
# reg itself puts nothing in: the variable reaches the registry as written.
export FORGEBENCH_ROUND_TRIP=$(windows_path "$work")
"$wine" reg add "$key" /v "Config Location" /t REG_EXPAND_SZ /d '%FORGEBENCH_ROUND_TRIP%\Config.txt' /f >"$work/reg.log" 2>&1 \
  || { cat "$work/reg.log" >&2; die "reg add failed"; }

# The Windows platform, not the offscreen one: the window must exist to be
# closed.
env -u WINEQT_QPA_PLATFORM "$wine" "$(windows_path "$exe")" >"$work/run.log" 2>&1 &
pid=$!
# A close message closes the window, which then asks whether to save; the
# question ignores close messages, so No is pressed on it.
for _ in $(seq 40); do
  sleep 3
  kill -0 "$pid" 2>/dev/null || break
  question=$(xdotool search --name '^Confirm$' 2>/dev/null | head -n 1)
  if [ -n "$question" ]; then
    xdotool windowfocus "$question" 2>/dev/null
    sleep 1
    xdotool key alt+n
  else
    "$wine" taskkill /im forgebench.exe >/dev/null 2>&1
  fi
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  cat "$work/run.log" >&2
  die "the program did not end after its window was closed"
fi
wait "$pid"
rc=$?
[ $rc -eq 0 ] || { cat "$work/run.log" >&2; die "the program exited with status $rc"; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

stored=$("$wine" reg query "$key" /v "Config Location" 2>&1 | tr -d '\r' | sed -n 's/^ *Config Location    //p')
[ "$stored" = "REG_SZ    $location" ] \
  || fail "HKEY_CURRENT_USER\\Software\\Ravelin holds '$stored', not 'REG_SZ    $location'"
"$wine" reg query "$key\\OrganizationDefaults" >/dev/null 2>&1 \
  && fail "the program made HKEY_CURRENT_USER\\Software\\Ravelin\\OrganizationDefaults"
cmp -s "$config" "$work/Config.txt" || fail "Config.txt changed although the save was declined"

"$wine" reg delete "$key" /f >/dev/null 2>&1
[ $failures -eq 0 ] || exit 1
echo "registry round trip passed: $stored"
