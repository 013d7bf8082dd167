# What the cross builds for Linux with Debian's cross compilers share; each
# CPU's toolchain file sets CMAKE_SYSTEM_PROCESSOR and plovik_triple and
# includes this file. The programs of the build run under qemu-user
# (scripts/test-cross CPU).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${plovik_triple}-gcc)
set(CMAKE_CXX_COMPILER ${plovik_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${plovik_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PLOVIK_QEMU NAMES qemu-${plovik_qemu} qemu-${plovik_qemu}-static REQUIRED)
# the dynamically linked test programs find the C library of that CPU here
set(CMAKE_CROSSCOMPILING_EMULATOR "${PLOVIK_QEMU};-L;/usr/${plovik_triple}")
