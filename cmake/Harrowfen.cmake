# Project-wide build helpers: warnings, sanitizers, tests and embedded files.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

string(TOLOWER "${HARROWFEN_SANITIZE}" sanitize)
if(sanitize STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # GCC warns that ThreadSanitizer does not model atomic_thread_fence, which Asio's handler
  # completions use; the code under test is kept as it is, and a race that a fence really
  # orders would show as a report to look at.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
elseif(sanitize MATCHES "^(address|on|1|yes|true)$")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT sanitize MATCHES "^(off|0|no|false|)$")
  message(FATAL_ERROR "HARROWFEN_SANITIZE is OFF, address (or ON) or thread, not ${HARROWFEN_SANITIZE}")
endif()

# Warnings for our own targets only; library headers come in as system includes.
function(harrowfen_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough -Wno-missing-field-initializers
    -Wconversion -Wsign-conversion)
  # GCC 12 reports std::optional and std::variant members as "maybe uninitialized" at -O2 and
  # above when they are not; the plain -Wuninitialized check stays on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(HARROWFEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# harrowfen_library(name SOURCES ... PUBLIC_INCLUDE dir LIBS ... PRIVATE_LIBS ...): one static
# library with our warnings; LIBS are linked publicly, PRIVATE_LIBS privately.
function(harrowfen_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_INCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${L_PUBLIC_INCLUDE})
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  harrowfen_warnings(${name})
endfunction()

# harrowfen_test(name LABEL unit|e2e SOURCES ... LIBS ...): one GoogleTest executable,
# each test case registered with CTest under the label.
function(harrowfen_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT HARROWFEN_TESTS)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  harrowfen_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES LABELS ${T_LABEL})
endfunction()

# harrowfen_embed(target symbol file): links the bytes of `file` into `target` as
#   extern "C" const unsigned char <symbol>_begin[], <symbol>_end[];
# The assembler's .incbin keeps large files (the font) cheap to build.
function(harrowfen_embed target symbol file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "harrowfen_embed: ${file} does not exist")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  set(EMBED_SYMBOL ${symbol})
  set(EMBED_FILE ${file})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/embed.cpp.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
endfunction()

# harrowfen_fuzzer(name source library): a libFuzzer program for a parser in `library` (clang,
# HARROWFEN_FUZZ builds). The library is instrumented too, so the fuzzer sees its coverage.
function(harrowfen_fuzzer name source library)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(${library} PRIVATE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${library})
  target_compile_options(${name} PRIVATE ${fuzz_flags})
  target_link_options(${name} PRIVATE ${fuzz_flags})
  harrowfen_warnings(${name})
endfunction()

# harrowfen_check_no_display_libs(target): a unit test that fails when the program `target`
# links anything of SDL, epoxy or OpenGL.
function(harrowfen_check_no_display_libs target)
  if(NOT HARROWFEN_TESTS)
    return()
  endif()
  add_test(NAME ${target}_links_no_display_libs
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
      -DPROGRAM=$<TARGET_FILE:${target}>
      -P ${PROJECT_SOURCE_DIR}/cmake/check_no_display_libs.cmake)
  set_tests_properties(${target}_links_no_display_libs PROPERTIES LABELS unit)
endfunction()

# The include checks (cmake/check_includes.cmake, described there) run as unit tests that need
# no build. Static libraries may name each other in a cycle without a complaint from the linker,
# and a header of a library that is not linked often compiles all the same, since our libraries
# export include roots that others share, so these are what keep the layers in one direction.

# harrowfen_include_area(name DIRS ... LIBRARIES ...): an area for the include checks, a group of
# directories whose files are of the libraries `LIBRARIES`; the global property
# HARROWFEN_INCLUDE_AREAS lists every area made so far. A file of the area that no target
# builds counts with the library that builds the source of its name in the area
# (include/engine/render/mesh.hpp with src/render/mesh.cpp), else with the area's library that
# its other libraries link: such a file may include only what every library of its area links.
function(harrowfen_include_area name)
  cmake_parse_arguments(A "" "" "DIRS;LIBRARIES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY HARROWFEN_INCLUDE_AREAS ${name})
  set_property(GLOBAL PROPERTY HARROWFEN_INCLUDE_AREA_DIRS_${name} ${A_DIRS})
  set_property(GLOBAL PROPERTY HARROWFEN_INCLUDE_AREA_LIBRARIES_${name} ${A_LIBRARIES})
endfunction()

# The targets of `among` that `target` links, directly or through any target of the build.
function(harrowfen_linked_targets var target among)
  set(queue ${target})
  set(reached "")
  while(queue)
    list(POP_FRONT queue next)
    if(next IN_LIST reached OR NOT TARGET ${next})
      continue()
    endif()
    list(APPEND reached ${next})
    get_target_property(imported ${next} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${next} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${next} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${next} LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(linked "")
  foreach(candidate IN LISTS reached)
    if(NOT candidate STREQUAL target AND candidate IN_LIST among)
      list(APPEND linked ${candidate})
    endif()
  endforeach()
  set(${var} ${linked} PARENT_SCOPE)
endfunction()

# harrowfen_check_includes(name SCAN dirs... AREAS areas... TARGETS targets...): a unit test that
# fails when a file of one of `TARGETS` under `SCAN` includes, "…" and <…> alike, a header of a
# library that its target does not link, directly or through any target of the build, or when
# the includes form a cycle between targets. A file counts with the target that builds it; any
# other in an area by the area's rules (harrowfen_include_area), else with the target that builds
# the source of its name beside it; a header of neither stands for what it includes. The
# libraries of `AREAS` are known so that an include of their headers counts, and are held only
# when they are among `TARGETS`. Targets that build no file (custom targets) are left out.
function(harrowfen_check_includes name)
  cmake_parse_arguments(C "" "" "SCAN;AREAS;TARGETS" ${ARGN})
  if(NOT HARROWFEN_TESTS)
    return()
  endif()
  set(held "")
  foreach(target IN LISTS C_TARGETS)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$|^EXECUTABLE$")
      list(APPEND held ${target})
    endif()
  endforeach()
  set(modules ${held})
  foreach(area IN LISTS C_AREAS)
    get_property(libraries_${area} GLOBAL PROPERTY HARROWFEN_INCLUDE_AREA_LIBRARIES_${area})
    get_property(dirs_${area} GLOBAL PROPERTY HARROWFEN_INCLUDE_AREA_DIRS_${area})
    if(NOT libraries_${area})
      message(FATAL_ERROR "harrowfen_check_includes: no libraries for the area ${area}")
    endif()
    list(APPEND modules ${libraries_${area}})
  endforeach()
  list(REMOVE_DUPLICATES modules)
  foreach(target IN LISTS modules)
    harrowfen_linked_targets(links_${target} ${target} "${modules}")
  endforeach()

  # Each module with its source files, and the include roots of them all.
  string(CONCAT text "set(top \"${PROJECT_SOURCE_DIR}\")\nset(scan \"${C_SCAN}\")\n"
    "set(module_names ${modules})\n")
  set(roots "")
  foreach(target IN LISTS modules)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      set(sources "")
    endif()
    set(files "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} NORMALIZE generated)
      if(NOT generated)
        list(APPEND files ${source})
      endif()
    endforeach()
    string(APPEND text "set(module_${target} \"${files}\")\n")
    get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
    if(dirs)
      list(FILTER dirs EXCLUDE REGEX "\\$<")
      list(APPEND roots ${dirs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES roots)
  string(APPEND text "set(roots \"${roots}\")\n")

  string(APPEND text "set(areas ${C_AREAS})\n")
  foreach(area IN LISTS C_AREAS)
    string(APPEND text "set(area_${area} \"${dirs_${area}}\")\n")
    set(base "")
    foreach(candidate IN LISTS libraries_${area})
      set(linked_by_all TRUE)
      foreach(other IN LISTS libraries_${area})
        if(NOT other STREQUAL candidate AND NOT candidate IN_LIST links_${other})
          set(linked_by_all FALSE)
        endif()
      endforeach()
      if(linked_by_all)
        set(base ${candidate})
        break()
      endif()
    endforeach()
    if(NOT base)
      message(FATAL_ERROR "harrowfen_check_includes: no library of the area ${area} is linked "
        "by its others (${libraries_${area}})")
    endif()
    string(APPEND text "set(base_${area} ${base})\n")
  endforeach()
  foreach(target IN LISTS held)
    string(APPEND text "set(allowed_${target} \"${links_${target}}\")\n")
  endforeach()

  set(modules_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_modules.cmake)
  file(GENERATE OUTPUT ${modules_file} CONTENT "${text}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DMODULES=${modules_file}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()
