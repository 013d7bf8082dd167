# Cross build for 32-bit x86 (i386) Linux with Debian's g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(plovik_triple i686-linux-gnu)
set(plovik_qemu i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
# qemu-i386 hangs in pthread_create for a dynamically linked program: the
# test programs, which start threads, are linked statically (the program is
# anyway)
set(PLOVIK_STATIC_TEST_PROGRAMS ON)
