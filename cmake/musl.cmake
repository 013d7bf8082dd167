# The shipped x86-64 binary on musl, when Debian's musl-tools (musl-dev) is
# installed: its static start-up reads no environment beyond what the
# program asks for and allocates nothing, and a run of plovik starts in a
# fraction of the time a static glibc binary takes. The tests, the
# sanitizers and the fuzzer keep glibc; only the `plovik` target is built
# here, from the same sources, into objects of its own.
#
# Sets PLOVIK_MUSL_FOUND and, when it is found, plovik_musl_compile_options
# and plovik_musl_link_options / plovik_musl_link_libraries for the target.

set(PLOVIK_MUSL_LIB_DIR /usr/lib/x86_64-linux-musl CACHE PATH "musl's libc.a and start files")
set(PLOVIK_MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl CACHE PATH "musl's headers")

set(PLOVIK_MUSL_FOUND OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND EXISTS ${PLOVIK_MUSL_LIB_DIR}/libc.a AND EXISTS ${PLOVIK_MUSL_LIB_DIR}/rcrt1.o
   AND EXISTS ${PLOVIK_MUSL_INCLUDE_DIR}/stdlib.h)
  set(PLOVIK_MUSL_FOUND ON)
endif()

if(PLOVIK_MUSL_FOUND)
  # The header search path, in this order, and nothing else (-nostdinc):
  # - libstdc++'s folders, for the few C++ headers the sources use (<bit>,
  #   <limits>, <concepts> and the <cstring> kind), all of them templates
  #   and inline code that need nothing of libstdc++ at link time;
  # - the compiler's own (stddef.h, float.h, stdarg.h);
  # - musl's, after libstdc++'s, so that its <cstring> reaches musl's
  #   <string.h> through #include_next;
  # - the kernel's interface headers that Debian's linux-libc-dev installs
  #   (<linux/openat2.h>), through a folder of links to just those three
  #   folders, so that no glibc header can stand in for a musl one.
  # Each folder is joined to its -isystem, which CMake would otherwise take
  # for a repeated option and drop.
  set(musl_kernel_headers ${PROJECT_BINARY_DIR}/musl-kernel-headers)
  file(MAKE_DIRECTORY ${musl_kernel_headers})
  foreach(pair "linux=/usr/include/linux" "asm=/usr/include/x86_64-linux-gnu/asm"
               "asm-generic=/usr/include/asm-generic")
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 target)
    if(NOT EXISTS ${musl_kernel_headers}/${name})
      file(CREATE_LINK ${target} ${musl_kernel_headers}/${name} SYMBOLIC)
    endif()
  endforeach()
  set(plovik_musl_compile_options -nostdinc)
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    if(dir MATCHES "/c\\+\\+/")
      list(APPEND plovik_musl_compile_options -isystem${dir})
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND plovik_musl_compile_options -isystem${gcc_include} -isystem${PLOVIK_MUSL_INCLUDE_DIR}
       -isystem${musl_kernel_headers})
  # Debian's libstdc++ headers are configured for glibc: bits/os_defines.h
  # asks glibc's version through this macro, which musl does not define. No
  # glibc version is there, so every such test is false.
  list(APPEND plovik_musl_compile_options "-D__GLIBC_PREREQ(major,minor)=0")
  # Every variable larger than 4 KiB (the console's, the scanner's and the
  # memory's buffers, of which a short run uses a corner each) goes to the
  # large-data section after all the small ones (-mcmodel=medium with that
  # threshold; code and small data stay as in the small model). The small
  # state of a run, the C library's included, then shares a page or two
  # instead of lying between the buffers, one page fault for each.
  list(APPEND plovik_musl_compile_options -mcmodel=medium -mlarge-data-threshold=4096)
  # Each function in a section of its own, and the linker drops those that
  # nothing calls (the software extended type's arithmetic, which this
  # build computes on the processor): the code a short run reads lies in
  # fewer pages.
  list(APPEND plovik_musl_compile_options -ffunction-sections -fdata-sections)

  # Linked by hand (-nostdlib): musl's start file for a static PIE and its
  # libc.a, GCC's own begin and end files and libgcc; no libstdc++, no
  # glibc.
  foreach(file crtbeginS.o crtendS.o libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(MAKE_C_IDENTIFIER ${file} id)
    set(gcc_${id} ${path})
  endforeach()
  # musl's crti.o and crtn.o only frame the .init and .fini sections, which
  # no object here fills (GCC's begin and end files use .init_array and
  # .fini_array): without them musl's own empty _init and _fini, beside its
  # other start-up code, stand in, and the exit reads no page of code at
  # the far end of the program.
  # cmake/musl_layout.ld moves the read-only data and some of the large
  # variables within the linker's own layout (see there).
  set(PLOVIK_MUSL_LAYOUT_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/musl_layout.ld)
  set(plovik_musl_link_options -static-pie -nostdlib -Wl,--gc-sections -Wl,-T,${PLOVIK_MUSL_LAYOUT_SCRIPT}
      ${PLOVIK_MUSL_LIB_DIR}/rcrt1.o ${gcc_crtbeginS_o})
  # libc.a comes first in a group with the others (which it and they are
  # searched again for), so that the C library's start-up and system calls
  # lie next to the program's code, in the pages a short run reads anyway.
  set(plovik_musl_link_libraries -Wl,--start-group ${PLOVIK_MUSL_LIB_DIR}/libc.a ${gcc_libgcc_a} -Wl,--end-group
      ${gcc_crtendS_o})
endif()
