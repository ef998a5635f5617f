# Holds each binding's declarations of the DLL's exports against the export
# table: a binding declares exactly the exports of the rows it binds, each
# once, with the row's argument count where the language shows one. The
# exports of a binding are found by what declares them in its language, and
# nothing else of the binding's text is held.
# Usage: cmake -DSOURCE_DIR=... -P check_binding_operations.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export-table.cmake)

tekvo_read_export_table(${SOURCE_DIR}/src/query_operations.h export)
foreach(name count IN ZIP_LISTS export_NAMES export_COUNTS)
  set(count_of_${name} ${count})
endforeach()

# Sets <variable> to what <pattern> finds in <file>, "name(argument count)"
# for each match: group 1 of the pattern is an export's name; group 2, where
# the pattern has one, its argument count or its list of parameters,
# separated by commas. Where the pattern shows no arguments, the name alone is
# held, with the table's count.
function(find_declarations file pattern variable)
  file(READ ${SOURCE_DIR}/${file} rest)
  set(declared "")
  while(rest MATCHES "${pattern}")
    set(declaration "${CMAKE_MATCH_0}")
    set(name ${CMAKE_MATCH_1})
    set(groups ${CMAKE_MATCH_COUNT})
    set(arguments "${CMAKE_MATCH_2}")
    set(count "${count_of_${name}}")
    if(groups LESS 2)
    elseif(arguments MATCHES "^[0-9]+$")
      set(count ${arguments})
    elseif(arguments MATCHES "^ *(void)? *$")
      set(count 0)
    else()
      string(REGEX MATCHALL "," commas "${arguments}")
      list(LENGTH commas count)
      math(EXPR count "${count} + 1")
    endif()
    list(APPEND declared "${name}(${count})")
    string(FIND "${rest}" "${declaration}" at)
    string(LENGTH "${declaration}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
  set(${variable} "${declared}" PARENT_SCOPE)
endfunction()

# Sets <variable> to "name(argument count)" for each row of the table that
# <rows> names, by kind (QUERY, FUNCTION, STDCALL_TWIN, WIDE_QUERY) or by
# calling convention (cdecl, stdcall); with "narrow" among them, the wide
# queries and their twins are left out.
function(table_rows rows variable)
  set(selected "")
  foreach(kind name count convention wide IN ZIP_LISTS
          export_KINDS export_NAMES export_COUNTS export_CONVENTIONS export_WIDE)
    if((kind IN_LIST rows OR convention IN_LIST rows) AND NOT ("narrow" IN_LIST rows AND wide))
      list(APPEND selected "${name}(${count})")
    endif()
  endforeach()
  set(${variable} "${selected}" PARENT_SCOPE)
endfunction()

# expect_declarations(<file> <rows> <pattern> [<pattern>]): what the patterns
# find together in the file is the table's <rows>, each once.
function(expect_declarations file rows)
  table_rows("${rows}" expected)
  find_declarations(${file} "${ARGV2}" declared)
  if(ARGC GREATER 3)
    find_declarations(${file} "${ARGV3}" more)
    list(APPEND declared ${more})
  endif()
  list(SORT expected)
  list(SORT declared)
  if(NOT declared STREQUAL expected)
    list(JOIN declared " " declared)
    list(JOIN expected " " expected)
    message(SEND_ERROR "${file} declares [${declared}]; the export table's rows ${rows} are [${expected}]")
  endif()
endfunction()

set(name "([a-z0-9_]+)")
set(list "\\(([^)]*)\\)")
expect_declarations(include/tekvo_DLL.h cdecl "TEKVO_API [^(\n]* TEKVO_CALL ${name}${list}")
expect_declarations(include/tekvo_DLL.h stdcall "TEKVO_API [^(\n]* TEKVO_STDCALL ${name}${list}")
expect_declarations(include/tekvo_DLL.hpp cdecl "[ (]::${name}${list}")
# The other bindings bind the narrow exports; the wide ones are the C and C++
# headers' so far.
expect_declarations(bindings/pascal/TekvoDLL.pas "cdecl;narrow" "\nfunction ${name}${list}: [A-Za-z]+. cdecl. external TekvoLibrary")
expect_declarations(bindings/csharp/Tekvo.cs "cdecl;narrow"
  "CallingConvention = CallingConvention\\.Cdecl[^\n]*\n *internal static extern [A-Za-z]+ ${name}${list}")
expect_declarations(bindings/java/tekvo/TekvoLibrary.java "cdecl;narrow" "\n    [A-Za-z]+ ${name}${list}")
expect_declarations(bindings/python/tekvo_dll.py "cdecl;narrow" "\n    \\(\"${name}\", ([0-9]+)\\)," "self\\._library\\.${name}\n")
expect_declarations(bindings/node/index.js "cdecl;narrow" "\n  \\['${name}', ([0-9]+)\\]," "library\\.func\\('[^(']* __cdecl ${name}${list}'")
expect_declarations(bindings/node/index.d.ts QUERY "\n  ${name}${list}: R")
# Each branch of the VBA module's #If VBA7 declares every stdcall export.
set(vba_export "Lib \"tekvo_DLL\\.dll\" Alias \"${name}\" ${list}")
expect_declarations(bindings/vba/TekvoDLL.bas "stdcall;narrow" "Declare PtrSafe Function [A-Za-z0-9_]+ ${vba_export}")
expect_declarations(bindings/vba/TekvoDLL.bas "stdcall;narrow" "Declare Function [A-Za-z0-9_]+ ${vba_export}")

# The VBA example, which no compiler checks here, calls queries with their
# argument counts.
table_rows(QUERY queries)
find_declarations(examples/vba/QueryExample.bas "[^A-Za-z0-9_\"](get_[a-z0-9_]+)${list}" calls)
foreach(call IN LISTS calls)
  if(NOT call IN_LIST queries)
    message(SEND_ERROR "examples/vba/QueryExample.bas calls ${call}, which is not a query with that count")
  endif()
endforeach()
if(NOT calls)
  message(SEND_ERROR "examples/vba/QueryExample.bas calls no query")
endif()

# The VBA editor imports a module only as plain ASCII with CR LF line ends,
# its name on the first line.
foreach(module IN ITEMS bindings/vba/TekvoDLL.bas:TekvoDLL examples/vba/QueryExample.bas:QueryExample)
  string(REPLACE ":" ";" module "${module}")
  list(GET module 0 file)
  list(GET module 1 module_name)
  file(READ ${SOURCE_DIR}/${file} bytes HEX)
  string(HEX "Attribute VB_Name = \"${module_name}\"\r\n" first_line)
  if(NOT bytes MATCHES "^${first_line}" OR bytes MATCHES "^(..)*([^0].|0[^d])0a" OR bytes MATCHES "^(..)*[89a-f]")
    message(SEND_ERROR "${file}: not an ASCII module named ${module_name} on its first line, with CR LF line ends")
  endif()
endforeach()
