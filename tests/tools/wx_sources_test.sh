#!/usr/bin/env bash
# The wx source list of the Windows build: tools/update-wx-msw-sources.sh reads it out of linker
# maps, and tools/windows-wx-sources.cmake builds wx's libraries from it. Checked on a small
# stand-in for wx's CMake project (the target names wxbase and wxcore, sources of the same
# names in two folders) and on hand-made maps:
#   - a listed library gets only its listed sources, the other sources are not compiled;
#   - a listed source the project does not build stops the configure, naming it;
#   - from a map: both sources behind one object name, nothing from wxadv, nothing named only
#     outside the "Archive member included" part; a member with no source, or a map without
#     wx, fails.
#   tests/tools/wx_sources_test.sh SOURCE_DIR
set -euo pipefail
root=$(cd "${1:?source folder}" && pwd)
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
failures=0 passed=0
check() {  # check NAME COMMAND...: the command must succeed
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# The stand-in project.
mkdir -p "$work/wx/src/common" "$work/wx/src/msw" "$work/wx/src/generic"
for f in common/appbase common/log msw/bmpbndl generic/bmpbndl msw/window common/unused; do
  echo "int f_${f//\//_}() { return 1; }" >"$work/wx/src/$f.cpp"
done
cat >"$work/wx/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.0)
project(wxWidgets CXX)
add_library(wxbase STATIC src/common/appbase.cpp src/common/log.cpp)
add_library(wxcore STATIC src/msw/bmpbndl.cpp src/generic/bmpbndl.cpp src/msw/window.cpp src/common/unused.cpp)
CM
configure() {  # configure LIST BUILD: the stand-in configured with the list, its output in BUILD.log
  cmake -S "$work/wx" -B "$2" -G Ninja -DCMAKE_PROJECT_wxWidgets_INCLUDE="$root/tools/windows-wx-sources.cmake" \
        -DBRINDLECAST_WX_SOURCES="$1" >"$2.log" 2>&1
}
printf '# wxWidgets test\nsrc/common/appbase.cpp\nsrc/msw/bmpbndl.cpp\nsrc/generic/bmpbndl.cpp\n' >"$work/listed.txt"
check "configure with a list" configure "$work/listed.txt" "$work/b1"
cmake --build "$work/b1" >"$work/b1.build.log" 2>&1 || { cat "$work/b1.build.log"; exit 1; }
members() { ar t "$work/b1/$1" | sort | tr '\n' ' '; }
check "wxbase holds its listed source alone" test "$(members libwxbase.a)" = "appbase.cpp.o "
check "wxcore holds both listed sources of one name alone" test "$(members libwxcore.a)" = "bmpbndl.cpp.o bmpbndl.cpp.o "
check "the full list names every source with its library" \
  grep -qx "wxcore src/common/unused.cpp" "$work/b1/brindlecast-wx-all-sources.txt"
check "configure without a list keeps every source" configure "" "$work/b2"
check "  ... and builds them" grep -q "unused.cpp" "$work/b2/build.ninja"
printf '# wxWidgets test\nsrc/common/appbase.cpp\nsrc/msw/gone.cpp\n' >"$work/stale.txt"
check "a listed source the project does not build stops the configure" \
  bash -c "! configure_out=\$(cmake -S '$work/wx' -B '$work/b3' -G Ninja -DCMAKE_PROJECT_wxWidgets_INCLUDE='$root/tools/windows-wx-sources.cmake' -DBRINDLECAST_WX_SOURCES='$work/stale.txt' 2>&1) && grep -q 'src/msw/gone.cpp' <<<\"\$configure_out\""

# Maps.
all=$work/b1/brindlecast-wx-all-sources.txt
map() {  # map FILE MEMBER...: a map whose archive part names the members
  { echo "Archive member included to satisfy reference by file (symbol)"; echo
    for m in "${@:2}"; do echo "$m"; echo "                              main.cpp.obj (_ZN3wx1fEv)"; done
    echo; echo "Discarded input sections"; echo
    echo " .text  0x0 0x10 /w/lib/libwxbase.a(log.cpp.obj)"
  } >"$1"
}
map "$work/good.map" "/w/lib/libwxbase.a(appbase.cpp.obj)" "/w/lib/libwxmsw32u_core.a(bmpbndl.cpp.obj)" \
    "/w/lib/libwxmsw32u_adv.a(dummy.cpp.obj)" "/usr/lib/libstdc++.a(string-inst.o)"
export BRINDLECAST_WX_SOURCES_OUT=$work/out.txt
check "a list from a map" "$root/tools/update-wx-msw-sources.sh" --from-maps "$all" "$work/good.map"
check "  ... lists both sources behind one object name, nothing else" \
  test "$(grep -v '^#' "$work/out.txt" | tr '\n' ' ')" = "src/common/appbase.cpp src/generic/bmpbndl.cpp src/msw/bmpbndl.cpp "
check "  ... names the wx version it was made for" grep -q "^# wxWidgets $(dpkg-query -W -f='${source:Version}' libwxgtk3.2-dev)$" "$work/out.txt"
map "$work/unknown.map" "/w/lib/libwxmsw32u_core.a(nosuch.cpp.obj)"
check "a member with no source fails" bash -c "! '$root/tools/update-wx-msw-sources.sh' --from-maps '$all' '$work/unknown.map' 2>/dev/null"
map "$work/nowx.map" "/usr/lib/libstdc++.a(string-inst.o)"
check "a map without wx fails" bash -c "! '$root/tools/update-wx-msw-sources.sh' --from-maps '$all' '$work/nowx.map' 2>/dev/null"

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
