#!/usr/bin/env bash
# Makes tools/windows-wx-sources.txt, the wxbase and wxcore sources the Windows programs link,
# which tools/build-wx-msw.sh builds wx from. Run it when Debian's wxWidgets version changes
# (build-wx-msw.sh refuses a list made for another version) or when the program's link stops
# at an undefined wx name (the program started using a part of wx that is not listed yet).
#
#   tools/update-wx-msw-sources.sh [WORKDIR]
#     builds every wx source for x86_64 and i686 (BRINDLECAST_WX_SOURCES=all), links each
#     program against it with a linker map and writes the list from the maps
#   tools/update-wx-msw-sources.sh --from-maps ALL_SOURCES MAP...
#     writes the list from maps already made; ALL_SOURCES is the wx-all-sources.txt that
#     build-wx-msw.sh leaves in its prefix (share/brindlecast/)
#
# A static library gives the linker only the objects that define something still undefined, and
# the map names each one it took ("Archive member included to satisfy reference"), by the
# object's file name only: where two of a library's sources share a name (msw/ and generic/),
# both are listed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${BRINDLECAST_WX_SOURCES_OUT:-$here/windows-wx-sources.txt}
wx_version=$(dpkg-query -W -f='${source:Version}' libwxgtk3.2-dev)

from_maps() {  # from_maps ALL_SOURCES MAP...: the list on stdout
  local all=$1; shift
  local members
  members=$(for map in "$@"; do
              sed -n '/^Archive member included/,/^\(Discarded input sections\|Allocating common symbols\|Memory Configuration\)/p' "$map" |
                grep -o 'libwx[^/ ()]*\.a([^()]*\.obj)' || true
            done | sort -u)
  [[ -n $members ]] || { echo "no wx object in the linker maps $*" >&2; return 1; }
  # "libwxmsw32u_core.a(window.cpp.obj)" -> "wxcore window.cpp"; wxadv is left whole.
  echo "$members" | sed -n -e 's/^libwxbase[^(]*(\(.*\)\.obj)$/wxbase \1/p' -e 's/^libwxmsw[^(]*_core\.a(\(.*\)\.obj)$/wxcore \1/p' |
    awk 'FNR == NR { n = split($2, part, "/"); sources[$1 " " part[n]] = sources[$1 " " part[n]] " " $2; next }
         { if (!(($1 " " $2) in sources)) { print "no source of " $1 " is named " $2 > "/dev/stderr"; bad = 1; next }
           n = split(sources[$1 " " $2], list, " "); for (i = 1; i <= n; i++) print list[i] }
         END { exit bad }' "$all" - | sort -u
}

write_list() {  # write_list ALL_SOURCES MAP...
  local list
  list=$(from_maps "$@")
  { echo "# wxWidgets $wx_version"
    echo "# The wxbase and wxcore sources the Windows programs link, from their linker maps."
    echo "# Made by tools/update-wx-msw-sources.sh; tools/build-wx-msw.sh builds wx from these alone."
    echo "$list"
  } >"$out"
  echo "$out: $(echo "$list" | wc -l) of $(wc -l <"$1") sources" >&2
}

if [[ ${1:-} == --from-maps ]]; then
  shift
  write_list "$@"
  exit 0
fi

work=$(mkdir -p "${1:-$root/build-wx-sources}" && cd "${1:-$root/build-wx-sources}" && pwd)
maps=()
for arch in x86_64 i686; do
  prefix=$(BRINDLECAST_WX_SOURCES=all "$here/build-wx-msw.sh" "$arch" "$work/deps-$arch" | tail -n1)
  b=$work/$arch
  # The map through the Release flags: CMAKE_EXE_LINKER_FLAGS would replace the toolchain's
  # static runtime.
  cmake -S "$root" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLECAST_GUI=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-w64-mingw32.cmake" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBRINDLECAST_ARCHIVE_DIR="$b" -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-Wl,-Map=$b/Brindlecast.map" >/dev/null
  rm -f "$b/Brindlecast.map" "$b"/app/Brindlecast.exe
  cmake --build "$b" --target Brindlecast
  maps+=("$b/Brindlecast.map")
done
# Both architectures build wx from the same sources, so one list serves both.
write_list "$prefix/share/brindlecast/wx-all-sources.txt" "${maps[@]}"
