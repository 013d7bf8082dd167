# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# programs of the build run under qemu-user (scripts/test-cross aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PLOVIK_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
# the dynamically linked test programs find the ARM C library here
set(CMAKE_CROSSCOMPILING_EMULATOR "${PLOVIK_QEMU};-L;/usr/aarch64-linux-gnu")
