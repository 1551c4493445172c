# Cross build for 32-bit Windows: the program reads the registry as a 32-bit program sees it and
# asks whether it runs under WOW64, and the 32-bit build is the one where those paths differ.
# No emulator: this machine's kernel cannot start 32-bit programs without the i386 architecture,
# so these builds only compile.
set(BRINDLECAST_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
