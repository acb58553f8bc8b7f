#!/usr/bin/env bash
# Which Qt for Windows scripts/test-windows.sh takes, and that it checks it
# first: a copy of the script in a scratch repository, beside a scratch
# shared/toolchains, with a stand-in for scripts/build-qt-mingw.sh that packs
# a small archive at once instead of building Qt for an hour.
#
# usage: qt-archive-test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR WORK_DIR" >&2; exit 2; }
source_dir=$(realpath "$1") work=$(realpath -m "$2")
# The scratch repository chooses its archive by itself, whatever the run that
# started this test was told.
unset FORGEBENCH_QT_MINGW FORGEBENCH_WINDOWS_BUILD
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# An archive as the real one is laid out, saying where it came from.
pack() { # ARCHIVE ORIGIN
  local tree
  tree=$(mktemp -d "$work/tree.XXXXXX")
  mkdir -p "$tree/qt6-mingw/lib/cmake/Qt6"
  echo "$2" >"$tree/qt6-mingw/origin"
  mkdir -p "$(dirname "$1")"
  tar -C "$tree" -cJf "$1" qt6-mingw
  rm -rf "$tree"
}

# A fresh scratch repository; $1: whether shared/toolchains holds the archive
# (with its sum committed), "altered" for an archive that does not match it.
setup() {
  root=$work/case
  rm -rf "$root"
  repo=$root/repo
  mkdir -p "$repo/scripts" "$repo/packaging/windows" "$root/shared/toolchains"
  cp "$source_dir/scripts/test-windows.sh" "$repo/scripts/"
  cat >"$repo/scripts/build-qt-mingw.sh" <<'STUB'
#!/usr/bin/env bash
echo built >>"$(dirname "$0")/../builds"
[ -z "${STUB_FAIL:-}" ] || exit 1
tree=$(mktemp -d)
mkdir -p "$tree/qt6-mingw/lib/cmake/Qt6"
echo built >"$tree/qt6-mingw/origin"
tar -C "$tree" -cJf "$1" qt6-mingw
(cd "$(dirname "$1")" && sha256sum "$(basename "$1")") >"$1.sha256"
[ -z "${STUB_DAMAGE:-}" ] || echo damage >>"$1"
STUB
  chmod +x "$repo/scripts/build-qt-mingw.sh"
  local shared=$root/shared/toolchains/qt6-mingw-6.4.2.tar.xz
  pack "$shared" shared
  (cd "$(dirname "$shared")" && sha256sum qt6-mingw-6.4.2.tar.xz) >"$repo/packaging/windows/qt6-mingw-6.4.2.tar.xz.sha256"
  case $1 in
    none) rm "$shared" ;;
    altered) pack "$shared" tampered ;;
  esac
}

# name | shared archive | environment | status | unpacked origin | builds run
cases=(
  "the shared archive, as committed|present||0|shared|0"
  "a shared archive that does not match the committed sum|altered||1||0"
  "no shared archive: one is built|none||0|built|1"
  "no shared archive, and the build fails|none|STUB_FAIL=1|1||1"
  "no shared archive, and the one built is damaged|none|STUB_DAMAGE=1|1||1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name shared environment status origin builds <<<"$c"
  setup "$shared"
  env -u FORGEBENCH_QT_MINGW -u FORGEBENCH_WINDOWS_BUILD $environment \
    bash "$repo/scripts/test-windows.sh" --toolchain-only >"$root/log" 2>&1
  rc=$?
  unpacked=$(cat "$repo/build-windows/qt6-mingw/origin" 2>/dev/null)
  ran=0
  [ -f "$repo/builds" ] && ran=$(wc -l <"$repo/builds")
  if [ $rc -ne "$status" ] || [ "$unpacked" != "$origin" ] || [ "$ran" -ne "$builds" ]; then
    fail "$name: status $rc (not $status), unpacked '$unpacked' (not '$origin'), $ran builds (not $builds):
$(cat "$root/log")"
  fi
  if [ "$status" -ne 0 ] && [ "$builds" -eq 0 ] && ! grep -q "SHA-256" "$root/log"; then
    fail "$name: no word of the checksum: $(cat "$root/log")"
  fi
done

# A second run with the archive built before builds nothing again.
setup none
bash "$repo/scripts/test-windows.sh" --toolchain-only >"$root/log" 2>&1 &&
  bash "$repo/scripts/test-windows.sh" --toolchain-only >>"$root/log" 2>&1 ||
  fail "two runs: $(cat "$root/log")"
[ "$(wc -l <"$repo/builds")" -eq 1 ] || fail "the archive was built again"

[ $failures -eq 0 ] || exit 1
echo "the Qt for Windows is chosen and checked as it should be"
