# Writes the module definition (.def) of tekvo_DLL.dll from the operation table
# in src/query_operations.h, so that the exports and their ordinals are listed
# nowhere else: the ten queries in alphabetical order of their names at ordinals
# 1 to 10, then their stdcall twins (<name>_stdcall) in the same order at 11 to
# 20. On i386 a twin is a function of its own, whose symbol carries the stdcall
# decoration @N (N: four bytes for each argument); the link drops it from the
# exported name (--kill-at), and the import libraries map the decorated name a
# host's compiler asks for to that undecorated export. Elsewhere there is one
# calling convention, and a twin is a second name of its export. After them come
# tekvo_set_wait_limit and its twin, at 21 and 22.

# Sets <variable> to the .def entry of the stdcall twin of <name>, whose
# arguments take <bytes> bytes on the stack.
function(tekvo_stdcall_twin variable name bytes i386)
  if(i386)
    set(${variable} "${name}_stdcall@${bytes}" PARENT_SCOPE)
  else()
    set(${variable} "${name}_stdcall = ${name}" PARENT_SCOPE)
  endif()
endfunction()

# tekvo_write_module_definition(<output file> <i386: TRUE or FALSE>)
function(tekvo_write_module_definition output i386)
  file(READ ${CMAKE_SOURCE_DIR}/src/query_operations.h table)
  string(REGEX MATCHALL "X\\([a-z_]+, [0-9]+\\)" rows "${table}")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/query_operations.h)
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "X\\(([a-z_]+), ([0-9]+)\\)" _ "${row}")
    list(APPEND names ${CMAKE_MATCH_1})
    set(count_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  list(SORT names)
  set(cdecl "")
  set(stdcall "")
  set(ordinal 1)
  list(LENGTH names twin_offset)
  foreach(name IN LISTS names)
    math(EXPR twin_ordinal "${ordinal} + ${twin_offset}")
    math(EXPR bytes "4 * ${count_${name}}")
    tekvo_stdcall_twin(twin ${name} ${bytes} ${i386})
    string(APPEND cdecl "  ${name} @${ordinal}\n")
    string(APPEND stdcall "  ${twin} @${twin_ordinal}\n")
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  math(EXPR limit_ordinal "${ordinal} + ${twin_offset}")
  math(EXPR limit_twin_ordinal "${limit_ordinal} + 1")
  tekvo_stdcall_twin(limit_twin tekvo_set_wait_limit 4 ${i386})
  set(limit "  tekvo_set_wait_limit @${limit_ordinal}\n  ${limit_twin} @${limit_twin_ordinal}\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "LIBRARY tekvo_DLL.dll\nEXPORTS\n${cdecl}${stdcall}${limit}" @ONLY)
endfunction()
