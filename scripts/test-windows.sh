#!/usr/bin/env bash
# Cross-builds Forgebench for 64-bit Windows with mingw-w64 and runs the whole
# test suite under Wine on the offscreen platform; the suite builds the NSIS
# installer and tries it too.
#
#   scripts/test-windows.sh                     build and test
#   scripts/test-windows.sh --screenshot FILE   build, then a PNG of the window
#                                               (Windows platform, virtual display)
#   scripts/test-windows.sh --toolchain-only    only choose, check and unpack the
#                                               Qt for Windows
#
# Everything lands in build-windows/: the Qt for Windows, GoogleTest built for
# it, the build tree, a Wine prefix and a home folder of its own (the user's
# ~/.wine is never touched). The installer is left in
# build-windows/build/packaging/WindowsInstaller/out/. Environment:
#   FORGEBENCH_QT_MINGW        the Qt 6 archive for mingw-w64; by default
#                              shared/toolchains/qt6-mingw-6.4.2.tar.xz in the
#                              folder that holds this repository, and when
#                              that is missing, one that scripts/build-qt-mingw.sh
#                              builds in build-windows/ (about an hour, once)
#   FORGEBENCH_WINDOWS_BUILD   the build folder, instead of build-windows/
# An archive not built here must match the SHA-256 committed in
# packaging/windows/qt6-mingw-6.4.2.tar.xz.sha256; one built here, the sum
# written beside it when it was built.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${FORGEBENCH_WINDOWS_BUILD:-$src/build-windows}
shared_archive=$(dirname "$src")/shared/toolchains/qt6-mingw-6.4.2.tar.xz
built_archive=$out/qt6-mingw-6.4.2.tar.xz
archive=${FORGEBENCH_QT_MINGW:-$shared_archive}
expected_sum=$src/packaging/windows/qt6-mingw-6.4.2.tar.xz.sha256

screenshot=
toolchain_only=
usage="usage: $0 [--screenshot FILE | --toolchain-only]"
case "${1:-}" in
  "") ;;
  --screenshot) [ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
                screenshot=$(realpath -m "$2") ;;
  --toolchain-only) [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
                    toolchain_only=1 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

# --- Packages ------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine nsis
          qt6-base-dev qt6-base-dev-tools googletest cmake ninja-build xz-utils
          fonts-dejavu-core xvfb xauth xdotool binutils)
[ -n "$screenshot" ] && packages+=(imagemagick)
missing=()
[ -n "$toolchain_only" ] && packages=(xz-utils)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

step() { printf '== %s (%ds)\n' "$*" "$SECONDS"; }
# Runs a command quietly; shows its output only when it fails.
quiet() {
  local log=$out/last-step.log
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "failed: $*" >&2
    return 1
  fi
}

# --- Qt for Windows ------------------------------------------------------------
mkdir -p "$out"
if [ -z "${FORGEBENCH_QT_MINGW:-}" ] && [ ! -r "$archive" ]; then
  # None to be had: one of our own, built once from Debian's Qt sources.
  archive=$built_archive
  expected_sum=$built_archive.sha256
  if [ ! -r "$archive" ] || [ ! -r "$expected_sum" ]; then
    step "no $shared_archive: building the Qt for Windows with scripts/build-qt-mingw.sh"
    scripts/build-qt-mingw.sh "$archive"
  fi
fi
if [ ! -r "$archive" ]; then
  echo "error: the Qt 6 archive for mingw-w64 is missing: $archive" >&2
  echo "Put qt6-mingw-6.4.2.tar.xz there or name it in FORGEBENCH_QT_MINGW." >&2
  exit 1
fi
# Checked before anything is taken from it.
expected=$(cut -d ' ' -f 1 "$expected_sum" 2>/dev/null || true)
actual=$(sha256sum "$archive" | cut -d ' ' -f 1)
if [ -z "$expected" ] || [ "$expected" != "$actual" ]; then
  echo "error: $archive has SHA-256 $actual, not ${expected:-the one in $expected_sum}" >&2
  exit 1
fi
echo "Qt for Windows: $archive (SHA-256 checked)"
qt=$out/qt6-mingw
archive_id=$actual
if [ "$(cat "$qt/.archive" 2>/dev/null)" != "$archive_id" ]; then
  step "unpacking $archive"
  rm -rf "$qt"
  tar -C "$out" -xJf "$archive"
  [ -d "$qt" ] || { echo "error: $archive holds no qt6-mingw/ folder" >&2; exit 1; }
  echo "$archive_id" >"$qt/.archive"
fi
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
[ -n "$toolchain_only" ] && exit 0

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# --- GoogleTest for mingw-w64, from Debian's sources ---------------------------
if [ "$(cat "$out/gtest/.done" 2>/dev/null)" != "$archive_id" ]; then
  step "building GoogleTest"
  rm -rf "$out/gtest-build" "$out/gtest"
  quiet cmake -S /usr/src/googletest -B "$out/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$out/gtest" "${launcher[@]}"
  quiet cmake --build "$out/gtest-build"
  quiet cmake --install "$out/gtest-build"
  echo "$archive_id" >"$out/gtest/.done"
fi

# --- Forgebench ----------------------------------------------------------------
step "configuring"
quiet cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$out/gtest" \
      -DFORGEBENCH_BENCHMARKS=OFF "${launcher[@]}"
step "building"
quiet cmake --build "$out/build"

# --- Wine ----------------------------------------------------------------------
# A prefix of its own, and a home of its own: Wine links the prefix's user
# folders to folders in $HOME.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
# No Mono or Gecko prompts, no menu entries on the host for what tests install.
export HOME=$out/home WINEPREFIX=$out/wine WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe="
export WINEPATH
WINEPATH=$(winpath "$qt/bin")
# Wine hands QT_<name> to Windows programs only as WINEQT_<name>. The fonts
# are DejaVu's alone, as Windows has no Liberation Sans: the program's own copy
# must serve.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR=$(winpath /usr/share/fonts/truetype/dejavu)
mkdir -p "$HOME"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "creating the Wine prefix"
  quiet /usr/lib/wine/wine64 wineboot -i
fi
/usr/lib/wine/wineserver -w

# --- A picture of the window ---------------------------------------------------
# The Windows platform on a virtual display, Config.txt at C:\Ravelin loaded.
if [ -n "$screenshot" ]; then
  step "taking a screenshot"
  shot=$out/screenshot
  rm -rf "$shot" "$WINEPREFIX/drive_c/Ravelin"
  mkdir -p "$shot" "$WINEPREFIX/drive_c/Ravelin"
  cp examples/Config.txt "$WINEPREFIX/drive_c/Ravelin/Config.txt"
  quiet /usr/lib/wine/wine64 reg add 'HKCU\Software\Ravelin' /v 'Config Location' \
        /d 'C:\Ravelin\Config.txt' /f
  /usr/lib/wine/wineserver -w
  # shellcheck disable=SC2016
  env -u WINEQT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    /usr/lib/wine/wine64 "$1" >"$2/run.log" 2>&1 &
    pid=$!
    sleep 12
    import -window root "$2/root.png"
    kill $pid' shoot "$out/build/forgebench.exe" "$shot"
  /usr/lib/wine/wineserver -w
  quiet /usr/lib/wine/wine64 reg delete 'HKCU\Software\Ravelin' /f
  mkdir -p "$(dirname "$screenshot")"
  # No window manager: the window alone on a black screen.
  convert "$shot/root.png" -trim +repage "$screenshot"
  echo "$screenshot: $(identify -format '%wx%h' "$screenshot")"
  exit 0
fi

# --- The suite -----------------------------------------------------------------
step "testing under Wine"
rc=0
(cd "$out/build" && ctest -j "$(nproc)" --timeout 300 --output-on-failure) || rc=$?
/usr/lib/wine/wineserver -w
ls "$out"/build/packaging/WindowsInstaller/out/*.exe 2>/dev/null || true
step "done"
exit $rc
