# The build settings' version notation: cmake -P test_version.cmake runs the table below, each case in
# a cmake process of its own, since a refused version stops the process that parses it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/version.cmake)

# One case: the input comes in the environment, which keeps it as it is (-D trims blanks).
if(DEFINED ONE)
  brezo_parse_version(BREZO_VERSION "$ENV{BREZO_VERSION_CASE}" v)
  message("parsed ${v} ${v_MAJOR} ${v_MINOR} ${v_REVISION}")
  return()
endif()

# Input, then what it gives: the version and its three parts, or "refused".
set(cases
  "1.00.0005|1.0.5 1 0 5"
  "1.0.5|1.0.5 1 0 5"
  "1.0.10|1.0.10 1 0 10"
  "01.002.0010|1.2.10 1 2 10"
  "1.00.0008|1.0.8 1 0 8"
  "0.0.000|0.0.0 0 0 0"
  "1.0.000000000000123|1.0.123 1 0 123"
  "1.0|refused"
  "1.a.5|refused"
  "1.0.5.1|refused"
  "-1.0.5|refused"
  "1..5|refused"
  ".0.5|refused"
  "1.0.|refused"
  "|refused"
  "1.0.5 |refused"
  "1,0,5|refused"
  "1.0.0x5|refused"
  "1.0.1e3|refused"
  "1.0.1234567890|refused")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 input)
  list(GET case 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "BREZO_VERSION_CASE=${input}"
                          ${CMAKE_COMMAND} -DONE=1 -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "refused")
    if(result EQUAL 0 OR NOT err MATCHES "BREZO_VERSION is \"")
      message(SEND_ERROR "\"${input}\" should be refused with a message naming the setting; got: ${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(NOT result EQUAL 0 OR NOT err MATCHES "parsed ${expected}\n")
    message(SEND_ERROR "\"${input}\" should give ${expected}; got: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH cases count)
message("${count} versions checked, ${failures} wrong")
