# Holds the ordinals of the export table. The exports that 1.2.0 published
# keep their names and ordinals (and on i386 their argument bytes), as the
# 32-bit .def of that release, published_1.2.0.def, gives them; hosts import
# by them. And a new export takes the ordinal its row gives and moves no other,
# wherever the row stands in the table: a copy of the table with a query and
# its twin added first among the rows, named to sort before every other name,
# gives the .def of the table with just those two exports added at its end.
# Usage: cmake -DSOURCE_DIR=... -DWORK=<scratch dir> -P check_export_ordinals.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/module-definition.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(table ${SOURCE_DIR}/src/query_operations.h)
tekvo_read_export_table(${table} export)
set(last ${export_LAST_ORDINAL})
math(EXPR query_ordinal "${last} + 1")
math(EXPR twin_ordinal "${last} + 2")

file(READ ${table} text)
string(FIND "${text}" "#define TEKVO_EXPORTS(" at)
string(SUBSTRING "${text}" ${at} -1 rows)
string(FIND "${rows}" "\n" end_of_define)
math(EXPR at "${at} + ${end_of_define} + 1")
string(SUBSTRING "${text}" 0 ${at} head)
string(SUBSTRING "${text}" ${at} -1 tail)
set(added_rows "  QUERY(${query_ordinal}, get_aaaxx, 2) \\\n  STDCALL_TWIN(${twin_ordinal}, get_aaaxx_stdcall, 2, get_aaaxx) \\\n")
file(WRITE ${WORK}/extended_table.h "${head}${added_rows}${tail}")

file(READ ${CMAKE_CURRENT_LIST_DIR}/published_1.2.0.def published)
foreach(i386 IN ITEMS TRUE FALSE)
  tekvo_write_module_definition(${WORK}/table-${i386}.def ${i386} ${table})
  tekvo_write_module_definition(${WORK}/extended-${i386}.def ${i386} ${WORK}/extended_table.h)
  file(READ ${WORK}/table-${i386}.def def)
  file(READ ${WORK}/extended-${i386}.def extended)
  if(i386)
    set(twin_entry "get_aaaxx_stdcall@8")
    string(FIND "${def}" "${published}" at)
    if(NOT at EQUAL 0)
      message(SEND_ERROR "The 32-bit .def does not begin with the exports of 1.2.0 at their ordinals:\n${def}")
    endif()
  else()
    set(twin_entry "get_aaaxx_stdcall = get_aaaxx")
  endif()
  set(expected "${def}  get_aaaxx @${query_ordinal}\n  ${twin_entry} @${twin_ordinal}\n")
  if(NOT extended STREQUAL expected)
    message(SEND_ERROR "With an export added (i386: ${i386}), the .def is\n${extended}\nnot\n${expected}")
  endif()
endforeach()
