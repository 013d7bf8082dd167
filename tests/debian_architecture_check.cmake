# The Debian architecture that a cross build's package is named for, from
# the GNU triplets of Debian's cross compilers and multiarch folders (the
# armhf and armel compilers differ in the ABI part alone).
#   cmake -P debian_architecture_check.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian_architecture.cmake)
set(cases
  aarch64-linux-gnu=arm64 x86_64-linux-gnu=amd64 x86_64-linux-gnux32=x32 i686-linux-gnu=i386 i386-linux-gnu=i386
  arm-linux-gnueabihf=armhf arm-linux-gnueabi=armel mips64el-linux-gnuabi64=mips64el mipsel-linux-gnu=mipsel
  powerpc64le-linux-gnu=ppc64el riscv64-linux-gnu=riscv64 s390x-linux-gnu=s390x sparc64-linux-gnu=)
set(failed 0)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^=]*)=(.*)$" pair "${case}")
  set(triplet ${CMAKE_MATCH_1})
  set(want ${CMAKE_MATCH_2})
  plovik_debian_architecture(got ${triplet})
  if(NOT "${got}" STREQUAL "${want}")
    message("${triplet}: '${got}', not '${want}'")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the Debian architecture of a triplet is wrong")
endif()
