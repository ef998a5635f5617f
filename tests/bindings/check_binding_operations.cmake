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
# calling convention (cdecl, stdcall), and whose name matches <names>, a
# regular expression, where one is given; with "narrow" among <rows>, the
# wide queries and their twins are left out.
function(table_rows rows variable)
  set(names "${ARGV2}")
  set(selected "")
  foreach(kind name count convention wide IN ZIP_LISTS
          export_KINDS export_NAMES export_COUNTS export_CONVENTIONS export_WIDE)
    if((kind IN_LIST rows OR convention IN_LIST rows) AND NOT ("narrow" IN_LIST rows AND wide)
       AND (names STREQUAL "" OR name MATCHES "${names}"))
      list(APPEND selected "${name}(${count})")
    endif()
  endforeach()
  set(${variable} "${selected}" PARENT_SCOPE)
endfunction()

# expect_rows(<file> <rows> <declared>): the declarations found in the file
# are the table's <rows>, each once. <rows> may end in a regular expression
# after a colon that the rows' names must match.
function(expect_rows file rows declared)
  string(REPLACE ":" ";" rows "${rows}")
  list(POP_FRONT rows kinds)
  string(REPLACE "," ";" kinds "${kinds}")
  table_rows("${kinds}" expected "${rows}")
  list(SORT expected)
  list(SORT declared)
  if(NOT declared STREQUAL expected)
    list(JOIN declared " " declared)
    list(JOIN expected " " expected)
    message(SEND_ERROR "${file} declares [${declared}]; the export table's rows ${rows} are [${expected}]")
  endif()
endfunction()

# expect_declarations(<file> <rows> <pattern> [<pattern>]): what the patterns
# find together in the file is the table's <rows>, each once.
function(expect_declarations file rows)
  find_declarations(${file} "${ARGV2}" declared)
  if(ARGC GREATER 3)
    find_declarations(${file} "${ARGV3}" more)
    list(APPEND declared ${more})
  endif()
  expect_rows(${file} "${rows}" "${declared}")
endfunction()

set(name "([a-z0-9_]+)")
set(list "\\(([^)]*)\\)")
expect_declarations(include/tekvo_DLL.h cdecl "TEKVO_API [^(\n]* TEKVO_CALL ${name}${list}")
expect_declarations(include/tekvo_DLL.h stdcall "TEKVO_API [^(\n]* TEKVO_STDCALL ${name}${list}")
expect_declarations(include/tekvo_DLL.hpp cdecl "[ (]::${name}${list}")
expect_declarations(bindings/pascal/TekvoDLL.pas cdecl "\n  ${name}: function${list}: [A-Za-z]+. cdecl."
  "\n  ${name}: function: [A-Za-z]+. cdecl.")
expect_declarations(bindings/csharp/Tekvo.cs cdecl
  "CallingConvention = CallingConvention\\.Cdecl[^\n]*\n *internal static extern [A-Za-z]+ ${name}${list}")
expect_declarations(bindings/java/tekvo/TekvoLibrary.java cdecl "\n    [A-Za-z]+ ${name}${list}")
# Python binds each row of OPERATIONS twice: as the query and as its _w form.
find_declarations(bindings/python/tekvo_dll.py "\n    \\(\"${name}\", ([0-9]+)\\)," python_queries)
find_declarations(bindings/python/tekvo_dll.py "self\\._library\\.${name}\n" python_declared)
foreach(query IN LISTS python_queries)
  string(REPLACE "(" "_w(" wide "${query}")
  list(APPEND python_declared "${query}" "${wide}")
endforeach()
expect_rows(bindings/python/tekvo_dll.py cdecl "${python_declared}")
# The Node package binds the narrow exports.
expect_declarations(bindings/node/index.js cdecl,narrow "\n  \\['${name}', ([0-9]+)\\]," "library\\.func\\('[^(']* __cdecl ${name}${list}'")
expect_declarations(bindings/node/index.d.ts QUERY "\n  ${name}${list}: R")
# Each branch of the VBA module's #If VBA7 declares every stdcall export of
# the UTF-16 queries and of the functions, and no narrow query: VB would
# convert its String arguments in the system's code page.
set(vba_export "Lib \"tekvo_DLL\\.dll\" Alias \"${name}\" ${list}")
set(vba_rows "stdcall:^(.*_w_stdcall|tekvo_.*)$")
expect_declarations(bindings/vba/TekvoDLL.bas "${vba_rows}" "Declare PtrSafe Function [A-Za-z0-9_]+ ${vba_export}")
expect_declarations(bindings/vba/TekvoDLL.bas "${vba_rows}" "Declare Function [A-Za-z0-9_]+ ${vba_export}")

# Each query of the VBA module refuses an argument with a NUL, then hands
# each argument's UTF-16 text (StrPtr) to its _w export; nothing is converted
# by StrConv, and no String goes to the DLL by a Declare. (file(READ) drops
# the CRs of the line ends.)
file(READ ${SOURCE_DIR}/bindings/vba/TekvoDLL.bas vba_module)
table_rows(QUERY vba_queries)
foreach(query IN LISTS vba_queries)
  string(REGEX REPLACE "\\(.*" "" query_name "${query}")
  string(REGEX REPLACE ".*\\(([0-9]+)\\)" "\\1" count "${query}")
  set(refusals "")
  set(pointers "")
  foreach(i RANGE 1 ${count})
    string(APPEND refusals "    RefuseNul a${i}\n")
    list(APPEND pointers "StrPtr(a${i})")
  endforeach()
  list(JOIN pointers ", " pointers)
  string(FIND "${vba_module}" "${refusals}    ${query_name}_bytes = TakeAnswerBytes(Raw_${query_name}(${pointers}))\n" at)
  if(at LESS 0)
    message(SEND_ERROR "bindings/vba/TekvoDLL.bas: ${query_name}_bytes does not refuse a NUL in each argument and hand ${pointers} to its export")
  endif()
endforeach()
if(vba_module MATCHES "StrConv\\(|Declare [^\n]*tekvo_DLL[^\n]* As String")
  message(SEND_ERROR "bindings/vba/TekvoDLL.bas: a String converted by VB in the system's code page")
endif()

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
