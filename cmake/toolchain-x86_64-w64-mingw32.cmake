# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread and
# friends). The test programs run under Wine: CTest puts tools/wine-run.sh before each of them.
set(BRINDLECAST_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
