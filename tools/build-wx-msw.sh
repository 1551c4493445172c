#!/usr/bin/env bash
# Cross-builds wxWidgets for Windows (MSW port, static, base and core only) with mingw-w64 from
# Debian's own source package of the wxWidgets version the Linux build uses, together with the
# two libraries it needs for the program's PNG pictures, zlib and libpng, also from Debian's
# source packages. The result goes to a cache folder outside the clone and is reused while this
# script (its versions and options) stays the same.
#
# Most of the time is the C++ compiler parsing wx's headers again for each of its ~470 sources
# and optimising them at -O3 (CMake's Release). So only the sources the program links are built
# (tools/windows-wx-sources.txt; BRINDLECAST_WX_SOURCES=all builds every one, as
# tools/update-wx-msw-sources.sh does to make that list), at -O1 (the program's own code keeps
# its flags), with BRINDLECAST_WX_UNITY=1 as a unity build (eight sources a unit, its headers
# parsed once for all eight); and through ccache with its cache beside the built libraries, so a
# later build on the same machine (another clone, the other build folder, a changed option here)
# mostly reads objects back. The library is built in a fixed folder under the cache, since the
# unity sources name their files by absolute path and a moving folder would miss the compiler
# cache every time.
set -euo pipefail
arch=${1:?ARCH (x86_64 or i686)}
work=$(mkdir -p "${2:?WORKDIR}" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
triple=$arch-w64-mingw32
case $arch in x86_64|i686) ;; *) echo "unknown ARCH $arch" >&2; exit 2 ;; esac

# The same version as Debian's libwxgtk3.2-dev on this machine.
wx_version=$(dpkg-query -W -f='${source:Version}' libwxgtk3.2-dev 2>/dev/null || true)
[[ -n $wx_version ]] || { echo "libwxgtk3.2-dev is not installed" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# The list of sources is made for one wx version; with another it would miss or name sources.
if [[ ${BRINDLECAST_WX_SOURCES:-} == all ]]; then
  source_list=
else
  source_list=${BRINDLECAST_WX_SOURCES:-$here/windows-wx-sources.txt}
  listed_version=$(sed -n 's/^# wxWidgets //p' "$source_list" | head -n1)
  if [[ $listed_version != "$wx_version" ]]; then
    echo "$source_list is for wxWidgets ${listed_version:-(no version line)}, this machine has $wx_version:" \
         "make it again with tools/update-wx-msw-sources.sh (or BRINDLECAST_WX_SOURCES=all)" >&2
    exit 1
  fi
fi

cache=${BRINDLECAST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brindlecast}
key=$( { echo "$wx_version $suite $triple ${BRINDLECAST_WX_UNITY:-0} ${source_list:+listed}"
          cat "$0" "$root/cmake/MingwToolchain.cmake" "$here/windows-wx-unity.cmake" "$here/windows-wx-sources.cmake" ${source_list:+"$source_list"}
        } | sha256sum | cut -c1-12)
prefix=$cache/wxmsw-${wx_version//[:+~]/_}-$arch-$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

jobs=${BRINDLECAST_JOBS:-$(nproc)}
toolchain=$root/cmake/toolchain-$triple.cmake
start=$SECONDS
phase_start=$SECONDS
phase() {  # phase NAME: the time the previous phase took, on stderr, then NAME's heading
  [[ -z ${phase_name:-} ]] || echo "   ${phase_name}: $((SECONDS - phase_start)) s" >&2
  phase_name=$1 phase_start=$SECONDS
  [[ -z $1 ]] || echo "== $1"
}

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${BRINDLECAST_CCACHE_DIR:-$cache/ccache} CCACHE_BASEDIR=$cache CCACHE_NOHASHDIR=1
  # Without these ccache caches no compile that uses wx's precompiled header, which is nearly all.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
  : "${CCACHE_MAXSIZE:=2G}"; export CCACHE_MAXSIZE
  launcher=(ccache)
  ccache --zero-stats >/dev/null
fi

# Debian's source packages through a private apt configuration with a deb-src entry for this
# machine's suite.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
mirror=${BRINDLECAST_DEBIAN_MIRROR:-http://deb.debian.org/debian}
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" > "$apt_dir/sources.list"
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)")
src=$cache/src
mkdir -p "$src"
if ! ls "$src"/wxwidgets3.2_"${wx_version#*:}".dsc >/dev/null 2>&1 || ! ls "$src"/zlib_*.dsc "$src"/libpng1.6_*.dsc >/dev/null 2>&1; then
  apt-get "${apt_opts[@]}" -qq update
  (cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only "wxwidgets3.2=$wx_version" zlib libpng1.6)
fi

build=$cache/work/wxmsw-$arch
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix"
unpack() {  # unpack PACKAGE: the upstream sources with Debian's patches applied
  local dsc
  dsc=$(ls "$src/$1"_*.dsc | sort -V | tail -n1)
  (cd "$build" && dpkg-source --no-check -x "$dsc" "$1" >/dev/null)
  echo "$build/$1"
}

compile_c() {  # compile_c FLAGS... -- NAME...: NAME.c to NAME.o in this folder, $jobs at a time
  local flags=()
  while [[ $1 != -- ]]; do flags+=("$1"); shift; done
  shift
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} "${launcher[@]}" "$triple-gcc" "${flags[@]}" -c {}.c -o {}.o
}

phase zlib
zdir=$(unpack zlib)
# Debian's source leaves out zlib's Windows makefile; the library is its fifteen C files.
(cd "$zdir" && compile_c -O2 -D_LARGEFILE64_SOURCE=1 -- adler32 compress crc32 deflate gzclose gzlib gzread \
                 gzwrite infback inffast inflate inftrees trees uncompr zutil && "$triple-ar" rcs libz.a ./*.o)
install -D -m644 "$zdir/libz.a" "$prefix/lib/libz.a"
install -D -m644 -t "$prefix/include" "$zdir/zlib.h" "$zdir/zconf.h"

phase libpng
pdir=$(unpack libpng1.6)
# Its fifteen library sources with the configuration libpng ships for ordinary platforms, as
# configure would make it (its configure run alone took minutes on a loaded machine).
(cd "$pdir" && cp scripts/pnglibconf.h.prebuilt pnglibconf.h &&
 compile_c -O2 -I"$prefix/include" -- png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil \
                                       pngset pngtrans pngwio pngwrite pngwtran pngwutil && "$triple-ar" rcs libpng16.a ./*.o)
install -D -m644 "$pdir/libpng16.a" "$prefix/lib/libpng16.a"
install -D -m644 -t "$prefix/include" "$pdir/png.h" "$pdir/pngconf.h" "$pdir/pnglibconf.h"

# The unity build is asked for with BRINDLECAST_WX_UNITY=1: sources that clash with their
# neighbours turned up one by one, and it has not yet been carried through both programs and
# the smoke test, so wx's own precompiled header stays the default.
if [[ ${BRINDLECAST_WX_UNITY:-0} == 1 ]]; then
  unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DwxBUILD_PRECOMP=OFF -DBRINDLECAST_WX_UNITY=ON)
else
  unity=(-DwxBUILD_PRECOMP=ON)
fi
phase "wxWidgets $wx_version (MSW): configure"
wdir=$(unpack wxwidgets3.2)
# Only base and core: every optional library, and every feature needing a library Debian's
# source package leaves out (jpeg, tiff, expat), is switched off. PNG and zlib are the ones above.
cmake -S "$wdir" -B "$build/wx-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  "${unity[@]}" -DCMAKE_PROJECT_wxWidgets_INCLUDE="$here/windows-wx-sources.cmake" -DBRINDLECAST_WX_SOURCES="$source_list" \
  -DCMAKE_C_COMPILER_LAUNCHER="${launcher[*]}" -DCMAKE_CXX_COMPILER_LAUNCHER="${launcher[*]}" \
  -DwxBUILD_SHARED=OFF -DwxBUILD_MONOLITHIC=OFF -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF \
  -DwxBUILD_DEMOS=OFF -DwxBUILD_BENCHMARKS=OFF -DwxBUILD_STRIPPED_RELEASE=ON \
  -DwxUSE_ZLIB=sys -DwxUSE_LIBPNG=sys -DwxUSE_LIBJPEG=OFF -DwxUSE_LIBTIFF=OFF -DwxUSE_EXPAT=OFF \
  -DwxUSE_REGEX=OFF -DwxUSE_LIBLZMA=OFF -DwxUSE_NANOSVG=builtin \
  -DwxUSE_XML=OFF -DwxUSE_XRC=OFF -DwxUSE_HTML=OFF -DwxUSE_WXHTML_HELP=OFF -DwxUSE_WEBVIEW=OFF -DwxUSE_STC=OFF \
  -DwxUSE_AUI=OFF -DwxUSE_PROPGRID=OFF -DwxUSE_RIBBON=OFF -DwxUSE_RICHTEXT=OFF -DwxUSE_MEDIACTRL=OFF \
  -DwxUSE_OPENGL=OFF -DwxUSE_SOCKETS=OFF -DwxUSE_WEBREQUEST=OFF -DwxUSE_DEBUGREPORT=OFF \
  -DwxUSE_PROTOCOL=OFF -DwxUSE_URL=OFF -DwxUSE_FS_INET=OFF \
  -DZLIB_ROOT="$prefix" -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >"$build/wx-configure.log" ||
  { tail -n 20 "$build/wx-configure.log" >&2; exit 1; }
phase "wxWidgets: compile"
cmake --build "$build/wx-build" -j"$jobs"
phase "wxWidgets: install"
cmake --install "$build/wx-build" >/dev/null
phase ""
# What tools/update-wx-msw-sources.sh reads: every source wx would compile, each with its library.
install -D -m644 "$build/wx-build/brindlecast-wx-all-sources.txt" "$prefix/share/brindlecast/wx-all-sources.txt"
echo "wx sources compiled: $(find "$build/wx-build" -name '*.obj' -path '*/CMakeFiles/wx*' | wc -l)" >&2
[[ ${#launcher[@]} -eq 0 ]] || ccache --show-stats 2>/dev/null | grep -Ei '^ *(hits|misses|cacheable)' >&2 || true
rm -rf "$build"

touch "$prefix/.complete"
echo "wxWidgets for $triple built in $((SECONDS - start)) s" >&2
echo "$prefix"
