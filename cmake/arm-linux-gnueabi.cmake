# Cross build for 32-bit ARM Linux with the soft-float ABI (armel) with Debian's g++-arm-linux-gnueabi.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(plovik_triple arm-linux-gnueabi)
set(plovik_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
