# Compiles the C# binding with its example for the DLL's platform, then holds
# the compiled declarations, read back by reflection on mono, against the
# operation table and the export table of the built DLL.
# Usage: cmake -DMCS=... -DMONO=... -DOBJDUMP=... -DDLL=... -DPLATFORM=x86|x64
#              -DSOURCE_DIR=... -DWORK=... -P check_csharp_binding.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binding_tables.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
tekvo_check_run(${MCS} -platform:${PLATFORM} -warn:4 -warnaserror+ -out:${WORK}/QueryExample.exe
  ${SOURCE_DIR}/examples/csharp/QueryExample.cs ${SOURCE_DIR}/bindings/csharp/Tekvo.cs)
tekvo_check_run(${MCS} -warn:4 -warnaserror+ -out:${WORK}/check_declarations.exe
  ${SOURCE_DIR}/tests/bindings/csharp/check_declarations.cs)

tekvo_write_operations(${SOURCE_DIR} ${WORK}/operations.txt)
tekvo_write_export_names(${OBJDUMP} ${DLL} ${WORK}/exports.txt)
tekvo_check_run(${MONO} ${WORK}/check_declarations.exe ${WORK}/QueryExample.exe ${WORK}/operations.txt ${WORK}/exports.txt)
