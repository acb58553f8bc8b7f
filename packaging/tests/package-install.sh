#!/usr/bin/env bash
# Builds the two .deb files from a built tree (forgebench-cli, the headless
# command; forgebench, the window), unpacks them into a scratch root and checks
# what installing them would give: the files in their places, the control
# fields and dependencies (no Qt Gui, X11 or fonts for the command), a desktop
# entry and AppStream metainfo that validate cleanly and agree with each other,
# a manual page and a bash completion that work, a command that runs without a
# display, and a window that starts and keeps running.
#
# usage: package-install.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION APP_ID [CPACK]
# Exits 77 (skipped) when cpack or dpkg-deb is missing, 1 on any failure.
set -uo pipefail

if [ $# -lt 5 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR WORK_DIR VERSION APP_ID [CPACK]" >&2
  exit 2
fi
build=$1 src=$2 work=$3 version=$4 app=$5 cpack=${6:-cpack}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

command -v "$cpack" >/dev/null || skip "cpack not found"
command -v dpkg-deb >/dev/null || skip "dpkg-deb not found"
# Without dpkg-shlibdeps, or `file` which CPack runs before it, CPack still
# builds the package but leaves the library dependencies out of it.
for need in dpkg-shlibdeps:dpkg-dev file:file desktop-file-validate:desktop-file-utils \
            appstreamcli:appstream timeout:coreutils; do
  command -v "${need%%:*}" >/dev/null || die "${need%%:*} not found (Debian package ${need#*:})"
done

rm -rf "$work"
mkdir -p "$work/out" "$work/root" "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"

# --- Build the package -------------------------------------------------------
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  die "cpack failed"
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 2 ] || die "expected two .deb files in $work/out, found ${#debs[@]}"
root=$work/root
for deb in "${debs[@]}"; do
  echo "package: $deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  package=$(field Package)
  # --- Control fields --------------------------------------------------------
  [ "$(field Version)" = "$version" ] || fail "$package: Version is '$(field Version)', the project is $version"
  [ "$(field Section)" = utils ] || fail "$package: Section is '$(field Section)'"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "$package: Architecture is '$(field Architecture)'"
  [ -n "$(field Maintainer)" ] || fail "$package: no Maintainer"
  depends=$(field Depends)
  echo "$package Depends: $depends"
  # libc6 and the Qt libraries come from dpkg-shlibdeps. libqt6svg6 also
  # carries the SVG icon and image plugins the window's artwork needs.
  case $package in
    forgebench-cli)
      wanted="libc6 libqt6core6" unwanted="libqt6gui6 libqt6widgets6 libqt6svg6 fonts-liberation2 libx11-6 libfontconfig1"
      expected="./usr/bin/forgebench
./usr/share/bash-completion/completions/forgebench
./usr/share/man/man1/forgebench.1.gz" ;;
    forgebench)
      wanted="fonts-liberation2 forgebench-cli libc6 libqt6core6 libqt6widgets6 libqt6svg6" unwanted=
      grep -Eq "(^|, )forgebench-cli \(= $version\)" <<<"$depends" || fail "forgebench does not depend on forgebench-cli (= $version)"
      expected="./usr/bin/forgebench-gui
./usr/share/applications/$app.desktop
./usr/share/icons/hicolor/scalable/apps/$app.svg
./usr/share/metainfo/$app.metainfo.xml" ;;
    *) fail "unexpected package '$package'"; continue ;;
  esac
  for dep in $wanted; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "$package: Depends lacks $dep"
  done
  for dep in $unwanted; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" && fail "$package: Depends has $dep"
  done

  # --- Contents --------------------------------------------------------------
  listing=$(dpkg-deb -c "$deb") || die "dpkg-deb -c failed"
  files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
  if [ "$files" != "$(sort <<<"$expected")" ]; then
    fail "$package: contents differ from the expected files:"
    diff <(sort <<<"$expected") <(echo "$files") >&2
  fi
  awk '$2 != "root/root"' <<<"$listing" | grep . >&2 && fail "$package: entries not owned by root/root"
  dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
done

bin=$root/usr/bin/forgebench
window=$root/usr/bin/forgebench-gui
# The command links no library of a display.
libraries=$(ldd "$bin") || fail "ldd $bin failed"
grep -Ei 'libQt6(Gui|Widgets|Svg)|libX11|libxcb|libEGL|libfontconfig' <<<"$libraries" \
  && fail "the command links a library of a display"
desktop=$root/usr/share/applications/$app.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/$app.svg
metainfo=$root/usr/share/metainfo/$app.metainfo.xml
manpage=$root/usr/share/man/man1/forgebench.1.gz
completion=$root/usr/share/bash-completion/completions/forgebench
for f in "$bin" "$window" "$desktop" "$icon" "$metainfo" "$manpage" "$completion"; do
  [ -s "$f" ] || die "missing or empty after extraction: ${f#"$root"}"
done
[ -x "$bin" ] || fail "/usr/bin/forgebench is not executable"
[ -x "$window" ] || fail "/usr/bin/forgebench-gui is not executable"
cmp -s "$icon" "$src/resources/forgebench.svg" || fail "the installed icon is not resources/forgebench.svg"

# --- Validators --------------------------------------------------------------
# Both must pass without errors or warnings (desktop-file-validate's hints are
# allowed).
echo "desktop-file-validate ${desktop#"$root"}:"
out=$(desktop-file-validate "$desktop" 2>&1); rc=$?
[ -n "$out" ] && echo "$out"
[ $rc -eq 0 ] || fail "desktop-file-validate exited with $rc"
grep -Eq ': (error|warning):' <<<"$out" && fail "desktop-file-validate reported errors or warnings"

echo "appstreamcli validate --no-net --strict ${metainfo#"$root"}:"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate failed"

# The manual page formats without a warning and has a NAME line that man-db
# indexes; the completion script parses and completes for the program.
echo "manual page ${manpage#"$root"}:"
if command -v groff >/dev/null; then
  out=$(zcat "$manpage" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$out" ] || fail "groff warns about the manual page: $out"
fi
if command -v lexgrog >/dev/null; then
  lexgrog "$manpage" >/dev/null || fail "lexgrog finds no NAME line in the manual page"
fi
cmp -s <(zcat "$manpage") "$src/packaging/forgebench.1" || fail "the installed manual page is not packaging/forgebench.1"
bash -n "$completion" || fail "the bash completion does not parse"

# --- The files agree with each other ----------------------------------------
key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_name=$(key Exec | awk '{ print $1 }')
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$(key Exec) names no installed program"
[ "$(key Icon)" = "$app" ] || fail "Icon=$(key Icon) is not the installed icon $app"
grep -q "<id>$app</id>" "$metainfo" || fail "metainfo id is not $app"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" \
  || fail "metainfo launchable is not $app.desktop"
newest=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*version="//; s/"$//')
[ "$newest" = "$version" ] || fail "newest metainfo release is '$newest', the project is $version"

# --- Start the installed programs ----------------------------------------------
# forgebench without a command on a desktop becomes the window, which has no
# options and runs until closed: it must still be running when timeout ends
# it (124); an earlier exit, or a crash, fails.
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen DISPLAY=:0 \
    timeout -s TERM 5 "$bin" >"$work/run.log" 2>&1
rc=$?
if [ $rc -ne 124 ]; then
  cat "$work/run.log" >&2
  fail "the installed program exited with status $rc before the 5 s timeout"
fi
# Without a display it says how to run commands, and exits with 2.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" timeout 10 "$bin" 2>&1)
rc=$?
[ $rc -eq 2 ] || fail "forgebench without a command or a display exited with $rc"
grep -q "Usage: forgebench COMMAND" <<<"$out" || fail "forgebench without a command or a display printed '$out'"

# A command of the installed program runs with no display at all.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
      XDG_CONFIG_HOME="$work/home/.config" timeout 10 "$bin" --version 2>&1)
[ "$out" = "forgebench $version" ] || fail "forgebench --version printed '$out'"
words=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$root/usr/bin:$PATH" bash -c '
  source "$1"
  COMP_WORDS=(forgebench get Rocket.Dam); COMP_CWORD=2
  _forgebench forgebench; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = "Rocket.Damage Rocket.DamageRadius" ] || fail "completion of 'get Rocket.Dam' gave '$words'"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed; the scratch root stays in $work" >&2
  exit 1
fi
echo "package checks passed"
