# Writes the header that names the revision of the sources being built:
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P revision.cmake
# `git describe --always --dirty`, or "unknown" outside a git checkout. The
# header is rewritten only when the revision changes, so that a build after
# a commit recompiles one small file.
set(revision unknown)
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
    OUTPUT_VARIABLE described
    RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT failed AND described MATCHES "^[A-Za-z0-9._+-]+$")
    set(revision ${described})
  endif()
endif()
set(text "#define PLOVIK_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
