# Writes the header that names the revision of the sources being built:
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P revision.cmake
# In sources that `git archive` made, what it wrote into
# cmake/archive-revision in place of the placeholders (`git describe`,
# empty where no tag is found, then the abbreviated commit); in a git
# checkout `git describe --always --dirty`; otherwise "unknown". The
# header is rewritten only when the revision changes, so that a build after
# a commit recompiles one small file.
set(revision unknown)
file(STRINGS ${SOURCE_DIR}/cmake/archive-revision archived)
foreach(line IN LISTS archived)
  if(line MATCHES "^[A-Za-z0-9._+-]+$")
    set(revision ${line})
    break()
  endif()
endforeach()
find_program(GIT_EXECUTABLE git)
if(revision STREQUAL unknown AND GIT_EXECUTABLE)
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
include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)
write_if_changed(${OUTPUT} "${text}")
