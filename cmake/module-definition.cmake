# Writes the module definition (.def) of tekvo_DLL.dll from the export table
# in src/query_operations.h, so that the exports and their ordinals are listed
# nowhere else: each row at the ordinal it gives, in the order of the
# ordinals, none taken twice. An ordinal below the last that no row takes is
# left empty in the DLL's export table: it is kept for an export that is made
# apart, such as on another branch, and so never given to another. On i386 a stdcall twin is a
# function of its own, whose symbol carries the stdcall decoration @N (N: four
# bytes for each argument); the link drops it from the exported name
# (--kill-at), and the import libraries map the decorated name a host's
# compiler asks for to that undecorated export. Elsewhere there is one calling
# convention, and a twin is a second name of its export.
include(${CMAKE_CURRENT_LIST_DIR}/export-table.cmake)

# tekvo_write_module_definition(<output file> <i386: TRUE or FALSE> [<table file>])
# The table file is src/query_operations.h unless given.
function(tekvo_write_module_definition output i386)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/query_operations.h)
  if(ARGC GREATER 2)
    set(table ${ARGV2})
  elseif(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  endif()
  tekvo_read_export_table(${table} export)
  foreach(ordinal name count convention code IN ZIP_LISTS
          export_ORDINALS export_NAMES export_COUNTS export_CONVENTIONS export_CODES)
    if(DEFINED entry_${ordinal})
      message(FATAL_ERROR "${table}: ${name} takes ordinal ${ordinal}, which ${entry_${ordinal}} has")
    endif()
    math(EXPR bytes "4 * ${count}")
    if(convention STREQUAL "stdcall" AND i386)
      set(entry_${ordinal} "${name}@${bytes}")
    elseif(convention STREQUAL "stdcall")
      set(entry_${ordinal} "${name} = ${code}")
    else()
      set(entry_${ordinal} "${name}")
    endif()
  endforeach()
  set(exports "")
  set(last ${export_LAST_ORDINAL})
  foreach(ordinal RANGE 1 ${last})
    if(DEFINED entry_${ordinal})
      string(APPEND exports "  ${entry_${ordinal}} @${ordinal}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "LIBRARY tekvo_DLL.dll\nEXPORTS\n${exports}" @ONLY)
endfunction()
