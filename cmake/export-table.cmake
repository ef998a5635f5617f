# Reads the export table, the rows of TEKVO_EXPORTS in src/query_operations.h
# (or in a copy of it), for the .def file and the checks: CMake reads the
# table here and nowhere else.
# tekvo_read_export_table(<file> <prefix>) sets, one item for each row in the
# table's order:
#   <prefix>_KINDS        QUERY, FUNCTION, STDCALL_TWIN or WIDE_QUERY
#   <prefix>_ORDINALS     the ordinal
#   <prefix>_NAMES        the exported name
#   <prefix>_COUNTS       the number of arguments
#   <prefix>_CONVENTIONS  stdcall for a stdcall twin, cdecl for every other row
#   <prefix>_CODES        the export whose code the row reaches: a twin's
#                         export, every other row's own name
#   <prefix>_WIDE         TRUE for a wide query and a twin of one, FALSE for
#                         every other row
# and <prefix>_LAST_ORDINAL, the highest ordinal of the table.
function(tekvo_read_export_table file prefix)
  file(READ ${file} table)
  set(row_pattern "\n  ([A-Z_]+)\\(([0-9]+), ([a-z0-9_]+), ([0-9]+)(, ([a-z0-9_]+))?\\)")
  string(REGEX MATCHALL "${row_pattern}" rows "${table}")
  if(NOT rows)
    message(FATAL_ERROR "${file} has no rows of the export table")
  endif()
  foreach(field IN ITEMS KINDS ORDINALS NAMES COUNTS CONVENTIONS CODES WIDE)
    set(${field} "")
  endforeach()
  set(wide_queries "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "${row_pattern}" _ "${row}")
    list(APPEND KINDS ${CMAKE_MATCH_1})
    list(APPEND ORDINALS ${CMAKE_MATCH_2})
    list(APPEND NAMES ${CMAKE_MATCH_3})
    list(APPEND COUNTS ${CMAKE_MATCH_4})
    if(CMAKE_MATCH_1 STREQUAL "STDCALL_TWIN")
      list(APPEND CONVENTIONS stdcall)
      list(APPEND CODES ${CMAKE_MATCH_6})
    else()
      list(APPEND CONVENTIONS cdecl)
      list(APPEND CODES ${CMAKE_MATCH_3})
    endif()
    if(CMAKE_MATCH_1 STREQUAL "WIDE_QUERY")
      list(APPEND wide_queries ${CMAKE_MATCH_3})
    endif()
  endforeach()
  # A twin's row may stand before its wide query's.
  foreach(code IN LISTS CODES)
    if(code IN_LIST wide_queries)
      list(APPEND WIDE TRUE)
    else()
      list(APPEND WIDE FALSE)
    endif()
  endforeach()
  set(LAST_ORDINAL 0)
  foreach(ordinal IN LISTS ORDINALS)
    if(ordinal GREATER LAST_ORDINAL)
      set(LAST_ORDINAL ${ordinal})
    endif()
  endforeach()
  foreach(field IN ITEMS KINDS ORDINALS NAMES COUNTS CONVENTIONS CODES WIDE LAST_ORDINAL)
    set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()
