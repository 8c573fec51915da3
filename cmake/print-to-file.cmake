# Build step: runs each of TOOLS with the argument SWITCH and writes what
# they print, one after the other, to OUTPUT; a tool that fails stops the
# build and leaves OUTPUT as it was.
#   cmake "-DTOOLS=a|b" -DSWITCH=--print-man-page -DOUTPUT=file -P print-to-file.cmake
string(REPLACE "|" ";" TOOLS "${TOOLS}")
set(text "")
foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND "${tool}" "${SWITCH}" OUTPUT_VARIABLE printed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${SWITCH} failed: ${status}")
  endif()
  string(APPEND text "${printed}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
