# Cross build for 64-bit RISC-V Linux with Debian's g++-riscv64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(plovik_triple riscv64-linux-gnu)
set(plovik_qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
