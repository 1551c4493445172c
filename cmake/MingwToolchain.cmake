# Shared part of the two mingw-w64 toolchain files; BRINDLECAST_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BRINDLECAST_MINGW_TRIPLE})
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${BRINDLECAST_MINGW_TRIPLE})

set(CMAKE_C_COMPILER ${BRINDLECAST_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLECAST_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLECAST_MINGW_TRIPLE}-windres)

# Libraries for the target come from mingw's own folder and from the caller's extra roots (the
# cross-built wxWidgets, zlib and libpng); never from the build machine's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${BRINDLECAST_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C and C++ runtimes and winpthread linked in statically, so the
# program needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
