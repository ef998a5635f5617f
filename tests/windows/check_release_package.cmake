# Makes the release package from the build tree's install rules into WORK, as
# scripts/package.sh makes it, and checks it: the ZIP holds exactly what a host
# needs, under one top directory, its documents link only to what it holds,
# and every binary in it is stripped, with a debug file beside the ZIP that
# resolves the binary's addresses.
# Usage: cmake -DPACKAGE_SCRIPT=<build>/tekvo_package.cmake -DWORK=... -DPACKAGE=<file name>
#              -DOBJDUMP=... -DADDR2LINE=... -P check_release_package.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export-names.cmake)
file(REMOVE_RECURSE ${WORK})
# Any fixed time does here; scripts/check-reproducible.sh compares real releases.
set(ENV{SOURCE_DATE_EPOCH} 1767225600)
execute_process(COMMAND ${CMAKE_COMMAND} -DOUTPUT_DIRECTORY=${WORK} -P ${PACKAGE_SCRIPT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packaging failed: ${status}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${WORK}/${PACKAGE}.zip
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${WORK}/${PACKAGE}.zip")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "(^$|/$)")
list(SORT entries)

# The CMake package, with a MinGW toolchain file for each bitness, and the
# example project that uses it; then the DLL, its header, import libraries and
# tools.
set(expected
  examples/cmake/CMakeLists.txt
  lib/cmake/tekvo_DLL/tekvo_DLLConfig.cmake
  lib/cmake/tekvo_DLL/tekvo_DLLConfigVersion.cmake
  lib/cmake/tekvo_DLL/toolchain-i686-w64-mingw32.cmake
  lib/cmake/tekvo_DLL/toolchain-x86_64-w64-mingw32.cmake)
list(APPEND expected
  LICENSE README.md examples/c/query_example.c include/tekvo_DLL.h lib/libtekvo_DLL.dll.a
  lib/tekvo_DLL.def lib/tekvo_DLL.lib stand-in/tekvo_exp_cmd.exe tekvo_DLL.dll tekvo_query.exe)
# What changed, the guide in Chinese, and the documents for integrators.
list(APPEND expected CHANGELOG.md docs/zh-CN/README.md)
# The hash of every other file, to check what was unpacked.
list(APPEND expected contents.sha256)
list(APPEND expected docs/bindings.md docs/failure-behaviour.md docs/release.md docs/support.md
  docs/tekvo_query.md docs/troubleshooting.md)
list(APPEND expected include/tekvo_DLL.hpp bindings/pascal/TekvoDLL.pas bindings/csharp/Tekvo.cs
  bindings/python/tekvo_dll.py examples/pascal/query_example.dpr examples/csharp/QueryExample.cs
  examples/python/query_example.py)
list(APPEND expected bindings/java/tekvo/Kernel32.java bindings/java/tekvo/Tekvo.java
  bindings/java/tekvo/TekvoLibrary.java bindings/vba/TekvoDLL.bas examples/java/QueryExample.java
  examples/vba/QueryExample.bas)
# The C++ example, and the stand-in's description.
list(APPEND expected examples/cpp/query_example.cpp stand-in/README.md)
# The Node.js package and its example.
list(APPEND expected bindings/node/README.md bindings/node/index.d.ts bindings/node/index.js
  bindings/node/package.json examples/node/query_example.js)
list(TRANSFORM expected PREPEND ${PACKAGE}/)
list(SORT expected)
if(NOT entries STREQUAL expected)
  string(REPLACE ";" "\n  " entries "${entries}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "the package holds\n  ${entries}\nbut should hold\n  ${expected}")
endif()
message(STATUS "${PACKAGE}.zip holds what it should")

# The debug files: one per binary of the ZIP, at the binary's path.
set(debug ${WORK}/${PACKAGE}-debug)
set(binaries ${entries})
list(FILTER binaries INCLUDE REGEX "\\.(dll|exe)$")
list(TRANSFORM binaries REPLACE "^${PACKAGE}/" "")
list(TRANSFORM binaries APPEND .debug OUTPUT_VARIABLE expected_debug_files)
file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${debug} ${debug}/*)
list(SORT debug_files)
if(NOT debug_files STREQUAL expected_debug_files)
  message(FATAL_ERROR "${debug} holds ${debug_files}, not ${expected_debug_files}")
endif()

# Sets <output> to the function at each address, as a crash report is read:
# the outermost one, since addr2line -i lists inlined calls inside out.
function(resolve_addresses file addresses output)
  execute_process(COMMAND ${ADDR2LINE} -a -f -i -e ${file} ${addresses}
    OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ADDR2LINE} cannot read ${file}")
  endif()
  # Each address line is followed by pairs of lines: function, file:line.
  string(REPLACE "\n" ";" lines "${lines}")
  set(functions "")
  set(function "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^0x[0-9a-f]+$")
      if(NOT function STREQUAL "")
        list(APPEND functions "${function}")
      endif()
      set(function_line TRUE)
    elseif(function_line)
      set(function "${line}")
      set(function_line FALSE)
    else()
      set(function_line TRUE)
    endif()
  endforeach()
  list(APPEND functions "${function}")
  set(${output} "${functions}" PARENT_SCOPE)
endfunction()

# Each binary: stripped, without a link time in its PE header, and linked to
# its debug file, which resolves its entry point to a function and each export
# to the function of that name; so does the shipped binary itself once the
# debug file lies beside it.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${PACKAGE}.zip WORKING_DIRECTORY ${WORK}
  COMMAND_ERROR_IS_FATAL ANY)
# The documents in the ZIP link only to what it holds.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${PACKAGE} -DSTART=.
  -P ${CMAKE_CURRENT_LIST_DIR}/../docs/check_links.cmake COMMAND_ERROR_IS_FATAL ANY)
# A link's text that names a document by its path names one the package
# holds, relative to the linking document or to the package's top folder.
file(GLOB_RECURSE documents RELATIVE ${WORK}/${PACKAGE} ${WORK}/${PACKAGE}/*.md)
foreach(document IN LISTS documents)
  file(READ ${WORK}/${PACKAGE}/${document} text)
  string(REGEX MATCHALL "\\[[^]\n]*\\.md\\]\\(" named "${text}")
  cmake_path(GET document PARENT_PATH directory)
  foreach(link IN LISTS named)
    string(REGEX REPLACE "^\\[(.*)\\]\\($" "\\1" path "${link}")
    string(REGEX REPLACE "^`|`$" "" path "${path}")
    if(path MATCHES "[ <]")
      continue()
    endif()
    cmake_path(APPEND directory "${path}" OUTPUT_VARIABLE beside)
    if(NOT EXISTS ${WORK}/${PACKAGE}/${beside} AND NOT EXISTS ${WORK}/${PACKAGE}/${path})
      message(FATAL_ERROR "${document} names ${path} in a link's text, which the package does not hold")
    endif()
  endforeach()
endforeach()

# The documents give the commands of the package's bitness: the win32
# package's hold each 32-bit text of docs/package/win64-texts.cmake, the win64
# package's hold its 64-bit text in its place.
string(REGEX REPLACE "^tekvo_DLL-(.*)-win(32|64)$" "\\1;\\2" name_parts "${PACKAGE}")
list(GET name_parts 0 version)
list(GET name_parts 1 bits)
function(tekvo_win64_text document win32_text win64_text)
  string(REPLACE "<version>" "${version}" win32_text "${win32_text}")
  string(REPLACE "<version>" "${version}" win64_text "${win64_text}")
  file(READ ${WORK}/${PACKAGE}/${document} text)
  string(FIND "${text}" "${win32_text}" win32_at)
  string(FIND "${text}" "${win64_text}" win64_at)
  if(bits EQUAL 32 AND win32_at LESS 0)
    message(FATAL_ERROR "${document} no longer says \"${win32_text}\": mend its row of docs/package/win64-texts.cmake")
  elseif(bits EQUAL 64 AND (win32_at GREATER_EQUAL 0 OR win64_at LESS 0))
    message(FATAL_ERROR "the win64 package's ${document} does not say \"${win64_text}\" in place of \"${win32_text}\"")
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/../../docs/package/win64-texts.cmake)
message(STATUS "the documents give the ${bits}-bit commands")

set(ENV{TZ} UTC)
foreach(binary IN LISTS binaries)
  set(shipped ${WORK}/${PACKAGE}/${binary})
  execute_process(COMMAND ${OBJDUMP} -h ${shipped} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
  if(sections MATCHES " \\.debug_")
    message(FATAL_ERROR "${binary} still carries debug information")
  endif()
  if(NOT sections MATCHES " \\.gnu_debuglink ")
    message(FATAL_ERROR "${binary} has no debug link")
  endif()

  execute_process(COMMAND ${OBJDUMP} -p ${shipped} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  if(NOT headers MATCHES "\nTime/Date[\t ]+Thu Jan  1 00:00:00 1970\n")
    message(FATAL_ERROR "${binary} carries a time in its PE header")
  endif()
  string(REGEX MATCH "\nImageBase[\t ]+([0-9a-f]+)" _ "${headers}")
  set(image_base 0x${CMAKE_MATCH_1})
  string(REGEX MATCH "\nAddressOfEntryPoint[\t ]+([0-9a-f]+)" _ "${headers}")
  math(EXPR address "${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  set(addresses ${address})
  set(functions "entry point")
  # The export address table gives each slot's address, the name table the
  # name in a slot.
  tekvo_export_names("${headers}" names slots)
  foreach(name slot IN ZIP_LISTS names slots)
    if(NOT headers MATCHES "\n\t\\[ *${slot}\\] \\+base\\[ *[0-9]+\\] ([0-9a-f]+) Export RVA")
      message(FATAL_ERROR "${binary}: no address for the export ${name}")
    endif()
    math(EXPR address "${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND addresses ${address})
    list(APPEND functions ${name})
  endforeach()
  list(LENGTH functions count)
  if(binary MATCHES "\\.dll$" AND count LESS 2)
    message(FATAL_ERROR "${binary}: no exports read from its export table")
  endif()

  file(COPY_FILE ${debug}/${binary}.debug ${shipped}.debug)
  foreach(file IN ITEMS ${debug}/${binary}.debug ${shipped})
    resolve_addresses(${file} "${addresses}" resolved)
    foreach(address function found IN ZIP_LISTS addresses functions resolved)
      # A stdcall function's name carries its symbol's @N (and with clang its
      # underscore) in the 32-bit debug information; in the 64-bit DLL a stdcall
      # twin is a second name of its export's function.
      string(REGEX REPLACE "_stdcall$" "" export_function "${function}")
      if(found STREQUAL "" OR found STREQUAL "??" OR (NOT function STREQUAL "entry point" AND
         NOT found MATCHES "^_?${function}(@[0-9]+)?$" AND NOT found STREQUAL export_function))
        message(FATAL_ERROR "${file}: ${address}, the ${function}, resolves to \"${found}\"")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${binary}: stripped; ${count} addresses resolved from its debug file")
endforeach()
