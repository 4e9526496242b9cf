# What the checks' own case tables share (check_includes_test.cmake, check_format_test.cmake).

# run_case(name pass|fail pattern command...): runs the command and, when it does not pass or
# fail as the case says, or does not print what `pattern` matches, adds the case to `failures`
# in the caller's scope.
function(run_case name outcome pattern)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    set(result pass)
  else()
    set(result fail)
  endif()
  if(NOT result STREQUAL outcome OR NOT output MATCHES "${pattern}")
    string(APPEND failures
      "\n${name}: should ${outcome} printing \"${pattern}\", did ${result}:\n${output}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()
