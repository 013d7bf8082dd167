# Cross build for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix.
# The programs of the build run under wine (scripts/test-windows), in the
# prefix that WINEPREFIX names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(plovik_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${plovik_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${plovik_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${plovik_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${plovik_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PLOVIK_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVIK_WINE})
