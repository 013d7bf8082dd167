# Cross build for 64-bit POWER, little-endian (ppc64le) Linux with Debian's g++-powerpc64le-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(plovik_triple powerpc64le-linux-gnu)
set(plovik_qemu ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
