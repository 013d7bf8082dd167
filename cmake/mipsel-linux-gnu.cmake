# Cross build for 32-bit MIPS, little-endian (mipsel) Linux with Debian's g++-mipsel-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(plovik_triple mipsel-linux-gnu)
set(plovik_qemu mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
