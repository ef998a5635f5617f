# Builds the release ZIP from the build tree's install rules into WORK and
# checks that it holds exactly what a host needs, under one top directory.
# Usage: cmake -DCPACK=... -DCPACK_CONFIG=... -DWORK=... -DPACKAGE=<file name> -P check_release_package.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} --config ${CPACK_CONFIG} -B ${WORK} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${status}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${WORK}/${PACKAGE}.zip
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${WORK}/${PACKAGE}.zip")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "(^$|/$)")
list(SORT entries)

set(expected
  LICENSE README.md examples/c/query_example.c include/tekvo_DLL.h lib/libtekvo_DLL.dll.a
  lib/tekvo_DLL.def lib/tekvo_DLL.lib stand-in/tekvo_exp_cmd.exe tekvo_DLL.dll tekvo_query.exe)
list(APPEND expected include/tekvo_DLL.hpp bindings/pascal/TekvoDLL.pas bindings/csharp/Tekvo.cs
  bindings/python/tekvo_dll.py examples/pascal/query_example.dpr examples/csharp/QueryExample.cs
  examples/python/query_example.py)
list(TRANSFORM expected PREPEND ${PACKAGE}/)
list(SORT expected)
if(NOT entries STREQUAL expected)
  string(REPLACE ";" "\n  " entries "${entries}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "the package holds\n  ${entries}\nbut should hold\n  ${expected}")
endif()
message(STATUS "${PACKAGE}.zip holds what it should")
