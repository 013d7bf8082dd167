# Renders the manual page as plain text for Windows: UTF-8 with
# CR LF line ends, and no overstriking or terminal sequences.
#
# usage: cmake -DGROFF=... -DINPUT=plovik.1 -DOUTPUT=plovik.txt -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${INPUT}
  OUTPUT_VARIABLE text RESULT_VARIABLE status
  ENCODING UTF-8)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${INPUT}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
