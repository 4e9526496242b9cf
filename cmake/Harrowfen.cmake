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
# and a header of a library that is not linked often compiles all the same, so these are what
# keep the layers in one direction.
function(harrowfen_add_include_check name text)
  set(modules_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_modules.cmake)
  file(GENERATE OUTPUT ${modules_file} CONTENT "${text}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DMODULES=${modules_file}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# The lines of a modules file that name each target with its source files under `dir`, and the
# include roots of the targets.
function(harrowfen_include_modules var dir)
  set(text "set(top \"${PROJECT_SOURCE_DIR}\")\nset(module_names ${ARGN})\n")
  set(roots "")
  foreach(target IN LISTS ARGN)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      set(sources "")
    endif()
    set(files "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(IS_PREFIX dir ${source} NORMALIZE under_dir)
      if(under_dir)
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
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# harrowfen_check_include_cycles(name ROOT dir TARGETS ...): a unit test that fails when the
# includes among the files under `dir`, "…" and <…> alike, form a cycle between the libraries
# `TARGETS`. A file belongs to the library that builds it, a header to the library of the source
# file of the same name beside it; a header without one stands for what it includes, and a
# source file of no library (a program's main) is a module of its own.
function(harrowfen_check_include_cycles name)
  cmake_parse_arguments(C "" "ROOT" "TARGETS" ${ARGN})
  if(NOT HARROWFEN_TESTS)
    return()
  endif()
  harrowfen_include_modules(text ${C_ROOT} ${C_TARGETS})
  string(APPEND text "set(scan \"${C_ROOT}\")\n")
  harrowfen_add_include_check(${name} "${text}")
endfunction()

# harrowfen_check_engine_includes(name AREAS ...): a unit test that fails when a file of the
# engine includes a header of a library that its own library or test program does not link,
# directly or through the engine libraries it links; every engine library exports the one
# include root, so the compiler would not object. The libraries of an area are the targets that
# src/<area>/CMakeLists.txt defines, its test programs those of tests/<area>. A file belongs to
# the target that builds it, a header to the target that builds the source of its name in the
# area (include/engine/render/mesh.hpp to the library of src/render/mesh.cpp), and any other
# file of the area to the area's library that its other libraries link: such a file may include
# only what every library of its area links.
function(harrowfen_check_engine_includes name)
  cmake_parse_arguments(E "" "" "AREAS" ${ARGN})
  if(NOT HARROWFEN_TESTS)
    return()
  endif()
  set(engine ${CMAKE_CURRENT_SOURCE_DIR})
  set(libraries "")
  set(programs "")
  foreach(area IN LISTS E_AREAS)
    get_property(libraries_${area} DIRECTORY ${engine}/src/${area} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND libraries ${libraries_${area}})
    get_property(tests DIRECTORY ${engine}/tests/${area} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND programs ${tests})
  endforeach()

  # The engine libraries each target links, directly or through them.
  foreach(target IN LISTS libraries programs)
    set(queue ${target})
    set(reached "")
    while(queue)
      list(POP_FRONT queue next)
      if(next IN_LIST reached)
        continue()
      endif()
      list(APPEND reached ${next})
      get_target_property(type ${next} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${next} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${next} LINK_LIBRARIES)
      endif()
      foreach(link IN LISTS links)
        if(link IN_LIST libraries)
          list(APPEND queue ${link})
        endif()
      endforeach()
    endwhile()
    list(REMOVE_ITEM reached ${target})
    set(links_${target} ${reached})
  endforeach()

  harrowfen_include_modules(text ${engine} ${libraries} ${programs})
  string(APPEND text "set(scan \"${engine}\")\nset(areas ${E_AREAS})\n")
  foreach(area IN LISTS E_AREAS)
    string(APPEND text "set(area_${area} \"${engine}/src/${area};"
      "${engine}/include/engine/${area};${engine}/tests/${area}\")\n")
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
      message(FATAL_ERROR "harrowfen_check_engine_includes: no library of the area ${area} is "
        "linked by its others (${libraries_${area}})")
    endif()
    string(APPEND text "set(base_${area} ${base})\n")
  endforeach()
  foreach(target IN LISTS libraries programs)
    string(APPEND text "set(allowed_${target} \"${links_${target}}\")\n")
  endforeach()
  harrowfen_add_include_check(${name} "${text}")
endfunction()
