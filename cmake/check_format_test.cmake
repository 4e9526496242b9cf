# The format check's own cases: each writes a small tree under WORK, with no .git, the project's
# .clang-format and one formatted source, adds files, and runs scripts/check-format on it, which
# must pass or fail as the case says, printing the line given.
#   cmake -DWORK=... -P check_format_test.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT WORK)
  message(FATAL_ERROR "check_format_test: WORK is not set")
endif()
set(top ${CMAKE_CURRENT_LIST_DIR}/..)
include(${CMAKE_CURRENT_LIST_DIR}/case_table.cmake)
set(failures "")
set(formatted "int main() {}\n")
# No semicolons: they would split the list of files and contents.
set(misformatted "int  main()  {}\n")

# check_case(name pass|fail pattern [file contents]...): without any file named, the tree holds
# src/a.cpp; "-" as contents removes the file.
function(check_case name outcome pattern)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(COPY ${top}/.clang-format DESTINATION ${dir})
  file(WRITE ${dir}/src/a.cpp "${formatted}")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path contents)
    if(contents STREQUAL "-")
      file(REMOVE ${dir}/${path})
    else()
      file(WRITE ${dir}/${path} "${contents}")
    endif()
  endwhile()
  run_case(${name} ${outcome} "${pattern}" ${top}/scripts/check-format ${dir})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_case(formatted pass " 1 C and C\\+\\+ files, each as .clang-format says")
check_case(misformatted fail "Not formatted .*\n  src/b.hpp\n$"
  src/b.hpp "${misformatted}" src/c.c "${formatted}")
check_case(every_kind_of_file_is_read fail
  "  a.c\n  b.cc\n  c.cxx\n  d.h\n  e.hh\n  f.hxx\n  g.inl\n  src/a.cpp\n$"
  a.c "${misformatted}" b.cc "${misformatted}" c.cxx "${misformatted}" d.h "${misformatted}"
  e.hh "${misformatted}" f.hxx "${misformatted}" g.inl "${misformatted}"
  src/a.cpp "${misformatted}" notes.txt "${misformatted}")
check_case(build_and_hidden_folders_are_skipped pass " 1 C and C\\+\\+ files"
  build/gen.cpp "${misformatted}" build-asan/gen.cpp "${misformatted}"
  .git/hook.c "${misformatted}" .cache/x.hpp "${misformatted}")
check_case(a_folder_named_build_below_the_top_is_source fail "  src/build/b.cpp"
  src/build/b.cpp "${misformatted}")
check_case(no_file_to_read fail "no C or C\\+\\+ file.*nothing was checked" src/a.cpp -)
check_case(an_unreadable_style fail "clang-format failed"
  .clang-format "BasedOnStyle: Nonesuch\n")

if(failures)
  message(FATAL_ERROR "the format check missed its cases:${failures}")
endif()
message(STATUS "the format check caught every case")
