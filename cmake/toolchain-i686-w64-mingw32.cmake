# Cross build for 32-bit Windows, the program's original form. No emulator: this machine's
# kernel cannot start 32-bit programs without the i386 architecture, so these builds only compile.
set(BRINDLECAST_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
