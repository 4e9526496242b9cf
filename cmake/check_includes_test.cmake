# The include check's own cases: each writes a small tree under WORK, changes one file and runs
# check_includes.cmake on it, which must pass or fail as the case says, printing the line given.
#   cmake -DWORK=... -P check_includes_test.cmake
# The tree: modules a (src/a.cpp), b (src/b.cpp, whose header includes a's), c (src/c.cpp, which
# links only a) and d (src/lib/d.cpp, which includes a's header), d also the base of the area lib
# (src/lib and inc/lib); the include roots are src and inc.
cmake_minimum_required(VERSION 3.25)
if(NOT WORK)
  message(FATAL_ERROR "check_includes_test: WORK is not set")
endif()
set(check ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/case_table.cmake)
set(failures "")

# check_case(name pass|fail pattern [file line]...): `line` is added to `file` (modules.cmake
# included, to change the modules); @dir@ in it stands for the tree's directory.
function(check_case name outcome pattern)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/src/a.cpp "#include \"a.hpp\"\n")
  file(WRITE ${dir}/src/a.hpp "#pragma once\n")
  file(WRITE ${dir}/src/b.cpp "#include \"b.hpp\"\n")
  file(WRITE ${dir}/src/b.hpp "#pragma once\n#include \"a.hpp\"\n")
  file(WRITE ${dir}/src/c.cpp "#include \"a.hpp\"\n")
  file(WRITE ${dir}/src/lib/d.cpp "#include \"a.hpp\"\n")
  file(WRITE ${dir}/src/sub/x.hpp "#pragma once\n#include \"../b.hpp\"\n")
  file(WRITE ${dir}/inc/lib/d.hpp "#pragma once\n")
  file(WRITE ${dir}/inc/lib/loose.hpp "#pragma once\n")
  file(WRITE ${dir}/modules.cmake
    "set(top ${dir})\nset(scan ${dir})\nset(roots \"${dir}/src;${dir}/inc\")\n"
    "set(module_names a b c d)\nset(module_a ${dir}/src/a.cpp)\nset(module_b ${dir}/src/b.cpp)\n"
    "set(module_c ${dir}/src/c.cpp)\nset(module_d ${dir}/src/lib/d.cpp)\nset(allowed_c a)\n"
    "set(areas lib)\nset(area_lib \"${dir}/src/lib;${dir}/inc/lib\")\nset(base_lib d)\n")
  set(edits ${ARGN})
  while(edits)
    list(POP_FRONT edits path line)
    string(REPLACE "@dir@" ${dir} line "${line}")
    file(APPEND ${dir}/${path} "${line}\n")
  endwhile()
  run_case(${name} ${outcome} "${pattern}" ${CMAKE_COMMAND} -DMODULES=${dir}/modules.cmake -P ${check})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(a_to_b "a -> b: src/a.cpp includes src/b.hpp")
check_case(clean pass "4 modules .* no cycle")
check_case(quoted fail "${a_to_b}" src/a.cpp "#include \"b.hpp\"")
check_case(angle fail "${a_to_b}" src/a.cpp "#include <b.hpp>")
check_case(dotted_and_spaced fail "${a_to_b}" src/a.cpp "  #  include \"./lib/../b.hpp\"")
check_case(digraph fail "${a_to_b}" src/a.cpp "%:include \"b.hpp\"")
check_case(absolute fail "${a_to_b}" src/a.cpp "#include \"@dir@/src/b.hpp\"")
check_case(through_a_header_of_no_module fail
  "a -> b: src/a.cpp includes src/sub/x.hpp, which leads to src/b.hpp"
  src/a.cpp "#include \"sub/x.hpp\"")
check_case(public_header_of_a_source fail "a -> d: src/a.cpp includes inc/lib/d.hpp"
  src/a.cpp "#include <lib/d.hpp>")
check_case(header_of_no_source_in_an_area fail "a -> d: src/a.cpp includes inc/lib/loose.hpp"
  src/a.cpp "#include \"lib/loose.hpp\"")
check_case(not_linked fail "c -> b: src/c.cpp includes src/b.hpp" src/c.cpp "#include \"b.hpp\"")
check_case(not_linked_header_beside_its_source fail "c -> e: src/c.cpp includes src/net/e.hpp"
  modules.cmake "list(APPEND module_names e)" modules.cmake "set(module_e @dir@/src/net/e.cpp)"
  src/net/e.cpp "#include \"e.hpp\"" src/net/e.hpp "#pragma once"
  src/c.cpp "#include \"net/e.hpp\"")
check_case(not_linked_header_of_an_area fail "c -> d: src/c.cpp includes inc/lib/loose.hpp"
  src/c.cpp "#include <lib/loose.hpp>")
check_case(not_linked_through_a_header_of_no_module fail
  "c -> b: src/c.cpp includes src/sub/x.hpp, which leads to src/b.hpp"
  src/c.cpp "#include \"sub/x.hpp\"")
check_case(linked_both_ways fail "cycle between modules:.*a -> b: src/a.cpp includes src/b.hpp"
  modules.cmake "set(allowed_a b)" modules.cmake "set(allowed_b a)"
  src/a.cpp "#include \"b.hpp\"")
check_case(computed fail "name no file.*src/a.cpp: #include B_HEADER"
  src/a.cpp "#include B_HEADER")
check_case(outside_the_tree pass "no cycle"
  src/a.cpp "#include <vector>" src/a.cpp "#include \"missing.hpp\"")

if(failures)
  message(FATAL_ERROR "the include check missed its cases:${failures}")
endif()
message(STATUS "the include check caught every case")
