# These functions write what the checks of the compiled bindings hold them
# against as plain files for their checkers: the queries of the export table,
# and the names in the built DLL's export table as a host's loader finds them.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export-names.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export-table.cmake)

# Runs a command; the check fails when the command does.
function(tekvo_check_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

# Writes the queries of the export table to <file>, one "name argument_count"
# a line, in the table's order.
function(tekvo_write_operations source_dir file)
  tekvo_read_export_table(${source_dir}/src/query_operations.h export)
  set(operations "")
  foreach(kind name count IN ZIP_LISTS export_KINDS export_NAMES export_COUNTS)
    if(kind STREQUAL "QUERY")
      string(APPEND operations "${name} ${count}\n")
    endif()
  endforeach()
  file(WRITE ${file} "${operations}")
endfunction()

# Writes the export names of <dll>, read by <objdump>, to <file>, one a line.
function(tekvo_write_export_names objdump dll file)
  execute_process(COMMAND ${objdump} -p ${dll} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  tekvo_export_names("${headers}" names slots)
  if(NOT status EQUAL 0 OR NOT names)
    message(FATAL_ERROR "${objdump} shows no export names of ${dll}")
  endif()
  list(JOIN names "\n" exports)
  file(WRITE ${file} "${exports}\n")
endfunction()
