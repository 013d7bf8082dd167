# Cross build for 64-bit MIPS, little-endian (mips64el) Linux with Debian's g++-mips64el-linux-gnuabi64.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(plovik_triple mips64el-linux-gnuabi64)
set(plovik_qemu mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
