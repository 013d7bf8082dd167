# Writes the header that holds the shell snippets of --shell-init, from
# their shell files, with their whole-line comments left out (# lines, and
# rem lines of a batch file):
#   cmake -DOUTPUT=... -P embed_snippets.cmake NAME=FILE...
# Each NAME becomes a constant array of the text's bytes and a terminator.
set(text "// Generated from src/memory/shell by cmake/embed_snippets.cmake.\n#pragma once\n")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(NOT arg MATCHES "^([a-z_]+)=(.+)$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(file ${CMAKE_MATCH_2})
  file(READ ${file} content)
  string(REGEX REPLACE "\n[ \t]*#[^\n]*" "" content "\n${content}")
  if(file MATCHES "\\.cmd$")
    # a batch file's comments are rem lines
    string(REGEX REPLACE "\n[ \t]*rem( [^\n]*)?" "" content "${content}")
  endif()
  string(SUBSTRING "${content}" 1 -1 content)
  string(HEX "${content}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "constexpr char ${name}[] = {${bytes}0};\n")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)
write_if_changed(${OUTPUT} "${text}")
