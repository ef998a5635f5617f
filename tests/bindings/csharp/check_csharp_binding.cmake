# Compiles the C# binding with its example for the DLL's platform, then holds
# the compiled declarations, read back by reflection on mono, against the
# operation table and the export table of the built DLL.
# Usage: cmake -DMCS=... -DMONO=... -DOBJDUMP=... -DDLL=... -DPLATFORM=x86|x64
#              -DSOURCE_DIR=... -DWORK=... -P check_csharp_binding.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/export-names.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${MCS} -platform:${PLATFORM} -warn:4 -warnaserror+ -out:${WORK}/QueryExample.exe
    ${SOURCE_DIR}/examples/csharp/QueryExample.cs ${SOURCE_DIR}/bindings/csharp/Tekvo.cs)
run(${MCS} -warn:4 -warnaserror+ -out:${WORK}/check_declarations.exe
    ${SOURCE_DIR}/tests/bindings/csharp/check_declarations.cs)

# The operation table's rows: X(name, argument_count).
file(READ ${SOURCE_DIR}/src/query_operations.h table)
string(REGEX MATCHALL "X\\([a-z_]+, [0-9]+\\)" rows "${table}")
set(operations "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "X\\(([a-z_]+), ([0-9]+)\\)" "\\1 \\2\n" operation "${row}")
  string(APPEND operations "${operation}")
endforeach()
file(WRITE ${WORK}/operations.txt "${operations}")

# The names in the DLL's export name table, as a host's loader finds them.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
tekvo_export_names("${headers}" names slots)
if(NOT status EQUAL 0 OR NOT names)
  message(FATAL_ERROR "${OBJDUMP} shows no export names of ${DLL}")
endif()
list(JOIN names "\n" exports)
file(WRITE ${WORK}/exports.txt "${exports}\n")

run(${MONO} ${WORK}/check_declarations.exe ${WORK}/QueryExample.exe ${WORK}/operations.txt ${WORK}/exports.txt)
