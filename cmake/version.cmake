# brezo_parse_version(SETTING VALUE OUT): a version as the build settings give it, major.minor.revision
# with each part a decimal number that may carry leading zeros (1.00.0005), into OUT ("1.0.5") and
# OUT_MAJOR, OUT_MINOR, OUT_REVISION. The parts reach the compiler as integer literals, where a leading
# zero would mean octal, so they are stripped here; anything else stops the configuration.
function(brezo_parse_version setting value out)
  if(NOT "${value}" MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${setting} is \"${value}\", which is not a version: it must be three decimal "
                        "numbers separated by dots, major.minor.revision, such as 1.0.5 or 1.00.0005.")
  endif()
  set(_parts)
  foreach(_part "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" _part "${_part}")
    # The program holds each part in an int.
    string(LENGTH "${_part}" _digits)
    if(_digits GREATER 9)
      message(FATAL_ERROR "${setting} is \"${value}\": the part ${_part} is too large for a version number.")
    endif()
    list(APPEND _parts "${_part}")
  endforeach()
  list(GET _parts 0 _major)
  list(GET _parts 1 _minor)
  list(GET _parts 2 _revision)
  set(${out} "${_major}.${_minor}.${_revision}" PARENT_SCOPE)
  set(${out}_MAJOR "${_major}" PARENT_SCOPE)
  set(${out}_MINOR "${_minor}" PARENT_SCOPE)
  set(${out}_REVISION "${_revision}" PARENT_SCOPE)
endfunction()
