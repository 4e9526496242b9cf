# Fails when a program carries anything of the display stack: a symbol of SDL, epoxy, OpenGL or
# EGL (defined or wanted), or one of their shared libraries among its needs.
#   cmake -DNM=... -DREADELF=... -DPROGRAM=... -P check_no_display_libs.cmake
foreach(var NM READELF PROGRAM)
  if(NOT ${var})
    message(FATAL_ERROR "check_no_display_libs: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "check_no_display_libs: ${PROGRAM} does not exist")
endif()

execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error
  RESULT_VARIABLE nm_status)
if(NOT nm_status EQUAL 0)
  message(FATAL_ERROR "check_no_display_libs: ${NM} failed on ${PROGRAM}: ${nm_error}")
endif()
string(REGEX MATCHALL "[ \t](SDL_|epoxy_|gl[A-Z]|glX[A-Z]|egl[A-Z])[A-Za-z0-9_]*" found
  "${symbols}")

execute_process(COMMAND "${READELF}" --dynamic "${PROGRAM}" OUTPUT_VARIABLE dynamic
  RESULT_VARIABLE readelf_status)
if(NOT readelf_status EQUAL 0)
  message(FATAL_ERROR "check_no_display_libs: ${READELF} failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "\\[lib(SDL2|epoxy|GL|GLX|EGL|OpenGL)[^]]*\\]" needed "${dynamic}")

list(TRANSFORM found STRIP)
if(found OR needed)
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  list(SUBLIST found 0 10 first)
  message(FATAL_ERROR "${PROGRAM} carries the display stack: libraries ${needed}; "
    "${count} symbols, among them ${first}")
endif()
message(STATUS "${PROGRAM}: no SDL, epoxy or OpenGL")
