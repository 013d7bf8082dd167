# Cross build for 32-bit ARM Linux with the hard-float ABI (armhf) with Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(plovik_triple arm-linux-gnueabihf)
set(plovik_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
