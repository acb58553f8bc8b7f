#!/usr/bin/env bash
# Rebuilds the Qt for mingw-w64 that scripts/test-windows.sh cross-builds
# Forgebench with: Qt 6.4.2 (qtbase and qtsvg) for x86_64-w64-mingw32, from
# Debian 12's own Qt source packages, with the host's Qt 6.4.2 tools (moc, rcc,
# uic) and the mingw-w64 runtime DLLs in its bin/. About an hour on two cores.
#
#   scripts/build-qt-mingw.sh ARCHIVE     builds and packs qt6-mingw/ into ARCHIVE
#                                         (.tar.xz); with ARCHIVE.sha256 beside it
#
# Environment: FORGEBENCH_QT_WORK (default: build-windows/qt-source in the
# repository) holds the sources and the build; JOBS (default 2).
#
# Needs: the packages below (installed when missing) and Debian's source
# archive, that is a "deb-src" entry for bookworm in /etc/apt/sources.list.d
# (in debian.sources: "Types: deb deb-src"), which `apt-get source` reads.
# Debian's qt6-svg source has been seen missing on mirrors (404 for the .orig
# tarball); then FORGEBENCH_QTSVG_TARBALL may name a tarball of upstream tag
# v6.4.2 (`git archive --prefix=qtsvg-everywhere-src-6.4.2/ v6.4.2`), to which
# the fix of CVE-2023-32573 that Debian's 6.4.2-2 carries is applied here.
#
# What is left out, and why (each a one-line edit below):
# - Debian's +dfsg qtbase has no src/3rdparty/wintab and mingw-w64 no wintab.h:
#   the windows platform plugin is built without Wintab tablets.
# - Without direct2d (which needs wintab too) Qt 6.4's windows plugin refers
#   to a DirectWrite font database QtGui does not build: that use is turned
#   off, and text goes through the GDI engine, 6.4's default on Windows.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 ARCHIVE" >&2; exit 2; }
cd "$(dirname "$0")/.."
archive=$(realpath -m "$1")
work=${FORGEBENCH_QT_WORK:-$PWD/build-windows/qt-source}
jobs=${JOBS:-2}
prefix=$work/qt6-mingw
qtbase=$work/qtbase-everywhere-src-6.4.2
qtsvg=$work/qtsvg-everywhere-src-6.4.2
step() { printf '== %s (%ds)\n' "$*" "$SECONDS"; }

# --- Packages ------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
          cmake ninja-build dpkg-dev xz-utils patch)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$work"
cd "$work"

# --- qtbase source, with Debian's security fixes ---------------------------------
if [ ! -d "$qtbase" ]; then
  step "fetching qt6-base's source"
  if ! apt-get source --download-only qt6-base; then
    echo "error: apt-get source found no qt6-base: add a deb-src entry for bookworm" >&2
    echo "(\"Types: deb deb-src\" in /etc/apt/sources.list.d/debian.sources), then apt-get update" >&2
    exit 1
  fi
  dsc=$(ls qt6-base_6.4.2*.dsc | head -n 1)
  orig=$(ls qt6-base_6.4.2*.orig.tar.xz | head -n 1)
  tar xf "$orig"
  tar xf "$(ls qt6-base_6.4.2*.debian.tar.xz | head -n 1)" -C "$qtbase"
  echo "from $dsc"
  (
    cd "$qtbase"
    # Debian's security fixes only: the rest of its series is for native builds.
    for p in cve-2023-32762.diff cve-2023-32763.diff cve-2023-33285.diff cve-2023-24607.patch; do
      [ -f "debian/patches/$p" ] && patch -p1 <"debian/patches/$p"
    done
    cd src/plugins/platforms/windows
    sed -i 's/^#if QT_CONFIG(tabletevent)/#if 0 \/\/ no wintab.h in the dfsg source/' qwindowscontext.cpp
    sed -i '0,/^#if QT_CONFIG(tabletevent)/s//#if 0 \/\/ no wintab.h/' qwindowspointerhandler.cpp
    sed -i 's/^qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION QT_FEATURE_tabletevent$/& AND OFF # no wintab.h/' CMakeLists.txt
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' qwindowsintegration.cpp
  )
fi

# --- qtbase ----------------------------------------------------------------------
if [ ! -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  step "building qtbase (about an hour)"
  mkdir -p "$work/build-qtbase"
  (
    cd "$work/build-qtbase"
    "$qtbase/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
      -qt-host-path /usr -release -shared -prefix "$prefix" -nomake tests -nomake examples \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-pcre -qt-harfbuzz -qt-doubleconversion \
      -no-dbus -no-icu -no-opengl -no-feature-vulkan -no-feature-sql -no-feature-network \
      -no-feature-printsupport -no-feature-direct2d -no-feature-zstd \
      -- -G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
         -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
         -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres -DCMAKE_SYSTEM_NAME=Windows \
         -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
         -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
         -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    nice -n 19 cmake --build . --parallel "$jobs"
    cmake --install .
  )
  # qt.toolchain.cmake includes this: with it the file is a whole mingw-w64
  # toolchain, and ctest runs the Windows tests through Wine.
  cat >"$prefix/lib/cmake/Qt6/qt.toolchain.extra.cmake" <<'EOF_TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
EOF_TOOLCHAIN
fi

# --- qtsvg -----------------------------------------------------------------------
if [ ! -f "$prefix/lib/cmake/Qt6Svg/Qt6SvgConfig.cmake" ]; then
  step "building qtsvg"
  if [ ! -d "$qtsvg" ]; then
    if apt-get source --download-only qt6-svg && ls qt6-svg_6.4.2*.dsc >/dev/null 2>&1; then
      dpkg-source -x "$(ls qt6-svg_6.4.2*.dsc | head -n 1)" "$qtsvg" # with Debian's fixes
    elif [ -n "${FORGEBENCH_QTSVG_TARBALL:-}" ]; then
      tar xf "$FORGEBENCH_QTSVG_TARBALL"
      (cd "$qtsvg" && patch -p1) <<'EOF_PATCH'
diff --git a/src/svg/qsvgfont_p.h b/src/svg/qsvgfont_p.h
index a7cc98b1..9cf3dfe3 100644
--- a/src/svg/qsvgfont_p.h
+++ b/src/svg/qsvgfont_p.h
@@ -38,6 +38,7 @@ public:
 class Q_SVG_PRIVATE_EXPORT QSvgFont : public QSvgRefCounted
 {
 public:
+    static constexpr qreal DEFAULT_UNITS_PER_EM = 1000;
     QSvgFont(qreal horizAdvX);
 
     void setFamilyName(const QString &name);
@@ -50,9 +51,7 @@ public:
     void draw(QPainter *p, const QPointF &point, const QString &str, qreal pixelSize, Qt::Alignment alignment) const;
 public:
     QString m_familyName;
-    qreal m_unitsPerEm;
-    qreal m_ascent;
-    qreal m_descent;
+    qreal m_unitsPerEm = DEFAULT_UNITS_PER_EM;
     qreal m_horizAdvX;
     QHash<QChar, QSvgGlyph> m_glyphs;
 };
diff --git a/src/svg/qsvghandler.cpp b/src/svg/qsvghandler.cpp
index 29ca7332..a8918489 100644
--- a/src/svg/qsvghandler.cpp
+++ b/src/svg/qsvghandler.cpp
@@ -2622,7 +2622,7 @@ static bool parseFontFaceNode(QSvgStyleProperty *parent,
 
     qreal unitsPerEm = toDouble(unitsPerEmStr);
     if (!unitsPerEm)
-        unitsPerEm = 1000;
+        unitsPerEm = QSvgFont::DEFAULT_UNITS_PER_EM;
 
     if (!name.isEmpty())
         font->setFamilyName(name);
EOF_PATCH
    else
      echo "error: no qt6-svg source: apt-get source failed and FORGEBENCH_QTSVG_TARBALL is not set" >&2
      exit 1
    fi
  fi
  mkdir -p "$work/build-qtsvg"
  (
    cd "$work/build-qtsvg"
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_TESTS=OFF \
      -DQT_BUILD_EXAMPLES=OFF "$qtsvg"
    nice -n 19 cmake --build . --parallel "$jobs"
    cmake --install .
  )
fi

# --- The archive -----------------------------------------------------------------
step "packing $archive"
# The mingw runtime beside the Qt DLLs: WINEPATH=<prefix>/bin runs everything.
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll \
   /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll \
   /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"
find "$prefix/mkspecs" -mindepth 1 -maxdepth 1 -type d ! -name win32-g++ ! -name features \
     ! -name common ! -name modules ! -name linux-g++ -exec rm -rf {} +
x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll "$prefix"/plugins/*/*.dll
mkdir -p "$(dirname "$archive")"
tar -C "$work" -cf - qt6-mingw | xz -T2 -9 >"$archive.part"
mv "$archive.part" "$archive"
(cd "$(dirname "$archive")" && sha256sum "$(basename "$archive")") >"$archive.sha256"
step "done: $archive"
