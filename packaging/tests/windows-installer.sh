#!/usr/bin/env bash
# Builds the Windows installer from a built tree and tries it under Wine: a
# silent install into a scratch folder whose name holds a space, the files it
# put there and the Start-menu entries, the installed program started with
# nothing but what the installer brought (the window, and a command through
# forgebench.com), then a silent uninstall that leaves nothing behind.
#
# usage: windows-installer.sh BUILD_DIR WORK_DIR VERSION [CPACK]
# Wine runs in the caller's WINEPREFIX. Exits 77 (skipped) when makensis or
# Wine is missing, 1 on any failure.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR WORK_DIR VERSION [CPACK]" >&2
  exit 2
fi
build=$1 work=$2 version=$3 cpack=${4:-cpack}
wine=${WINE:-/usr/lib/wine/wine64}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

command -v "$cpack" >/dev/null || skip "cpack not found"
command -v makensis >/dev/null || skip "makensis not found (Debian package nsis)"
[ -x "$wine" ] || skip "$wine not found (Debian package wine64)"
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or file associations on the host for what the test installs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe="

# A Unix path as Wine's Z: drive shows it.
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

rm -rf "$work"
mkdir -p "$work/out"

# --- Build the installer -------------------------------------------------------
if ! "$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  die "cpack failed"
fi
installer=$work/out/forgebench-$version-win64.exe
[ -s "$installer" ] || die "cpack wrote no $(basename "$installer"): $(ls "$work/out")"
echo "installer: $installer ($(stat -c %s "$installer") bytes)"

# --- Install -------------------------------------------------------------------
# /D= must come last and unquoted, spaces and all. Wine quotes arguments that
# hold a space, so the line goes through a batch file, whose cmd also waits
# for the installer to end and returns its status.
target="$work/Program Files/Forgebench"
printf '@"%s" /S /D=%s\r\n@exit /b %%errorlevel%%\r\n' \
       "$(windows_path "$installer")" "$(windows_path "$target")" >"$work/install.bat"
"$wine" cmd /c "$(windows_path "$work/install.bat")" >"$work/install.log" 2>&1
rc=$?
[ $rc -eq 0 ] || { cat "$work/install.log" >&2; die "the installer exited with $rc"; }

expected="Qt6Core.dll
Qt6Gui.dll
Qt6Svg.dll
Qt6Widgets.dll
THIRD-PARTY.txt
Uninstall.exe
forgebench.com
forgebench.exe
iconengines/qsvgicon.dll
imageformats/qsvg.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
licenses/GPL-3.txt
licenses/LGPL-3.txt
licenses/LiberationSans-OFL.txt
platforms/qoffscreen.dll
platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
files=$(cd "$target" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$files" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "installed files differ from the expected ones:"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") >&2
fi
for f in forgebench.exe forgebench.com Uninstall.exe; do
  head -c 2 "$target/$f" 2>/dev/null | grep -q MZ || fail "$f is not a Windows program"
done

# The Start-menu folder, for all users as the installer runs as administrator.
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Forgebench"
[ -f "$menu/Forgebench.lnk" ] || fail "no Start-menu entry Forgebench: $(ls "$menu" 2>&1)"
[ -f "$menu/Uninstall.lnk" ] || fail "no Start-menu entry Uninstall"
# A shortcut holds its target's path (in UTF-16 or in 8 bits).
if [ -f "$menu/Forgebench.lnk" ]; then
  link=$(strings -a "$menu/Forgebench.lnk"; strings -a -el "$menu/Forgebench.lnk")
  grep -qiF "$(windows_path "$target")\forgebench.exe" <<<"$link" \
    || fail "the Start-menu entry does not lead to the installed forgebench.exe: $link"
fi
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Forgebench'
"$wine" reg query "$uninstall_key" /reg:32 >"$work/uninstall-key.txt" 2>&1 \
  || "$wine" reg query "$uninstall_key" >"$work/uninstall-key.txt" 2>&1 \
  || fail "no entry in the list of installed programs ($uninstall_key)"
grep -q "DisplayVersion.*$version" "$work/uninstall-key.txt" || fail "the installed programs' entry lacks version $version"

# --- Start the installed program ---------------------------------------------
# Only what the installer brought: no Qt folder on WINEPATH. It has no options
# and runs until closed: it must still be running when timeout ends it (124);
# an earlier exit (a missing library or plugin, a crash) fails.
env -u WINEPATH WINEQT_QPA_PLATFORM=offscreen \
    timeout -s TERM 15 "$wine" "$(windows_path "$target/forgebench.exe")" >"$work/run.log" 2>&1
rc=$?
if [ $rc -ne 124 ]; then
  cat "$work/run.log" >&2
  fail "the installed program exited with status $rc before the 15 s timeout"
fi

# A command through the installed forgebench.com: it finds forgebench.exe
# beside it and hands on its output and exit status.
printf '[MOTD]\r\nLine1=installed\r\n' >"$work/Config.txt"
out=$(env -u WINEPATH timeout 60 "$wine" "$(windows_path "$target/forgebench.com")" \
          get MOTD.Line1 --file "$(windows_path "$work/Config.txt")" 2>"$work/com.log")
rc=$?
[ $rc -eq 0 ] && [ "$out" = $'installed\r' ] \
  || fail "the installed forgebench.com printed '$out' with status $rc: $(cat "$work/com.log")"

# --- Uninstall -----------------------------------------------------------------
# The uninstaller copies itself elsewhere and returns at once: wait for the
# folder to go.
"$wine" "$(windows_path "$target/Uninstall.exe")" /S >"$work/uninstall.log" 2>&1 \
  || { cat "$work/uninstall.log" >&2; fail "the uninstaller failed to start"; }
for _ in $(seq 60); do
  [ -e "$target" ] || break
  sleep 1
done
if [ -e "$target" ]; then
  fail "files left after uninstalling:"
  find "$target" >&2
fi
[ -e "$menu" ] && fail "the Start-menu folder is left after uninstalling"
"$wine" reg query "$uninstall_key" /reg:32 >/dev/null 2>&1 && fail "the installed programs' entry is left after uninstalling"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed; the scratch folder stays in $work" >&2
  exit 1
fi
echo "installer checks passed"
