# Cross build for IBM Z (s390x, big-endian) Linux with Debian's g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(plovik_triple s390x-linux-gnu)
set(plovik_qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
