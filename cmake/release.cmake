# What a release of the DLL carries beyond the code: its version resource, an
# import library for each toolchain family, a CMake package, and the ZIP
# package with the debug files beside it (cmake/package.cmake).
if(NOT WIN32)
  return()
endif()

enable_language(RC)
configure_file(${CMAKE_SOURCE_DIR}/src/tekvo_DLL.rc.in ${CMAKE_BINARY_DIR}/tekvo_DLL.rc @ONLY)
target_sources(tekvo_DLL PRIVATE ${CMAKE_BINARY_DIR}/tekvo_DLL.rc)

# MinGW links write libtekvo_DLL.dll.a themselves; MSVC hosts need an import
# library in their own format, made from the same .def. On i386 the tool adds
# the underscore of the C calling conventions to each symbol, keeps a twin's
# @N in its symbol, and imports every export by its undecorated name (-k).
if(MSVC)
  set(TEKVO_MSVC_IMPORT_LIBRARY $<TARGET_LINKER_FILE:tekvo_DLL>)
else()
  find_program(TEKVO_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
  set(TEKVO_MSVC_IMPORT_LIBRARY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/tekvo_DLL.lib)
  add_custom_command(
    OUTPUT ${TEKVO_MSVC_IMPORT_LIBRARY}
    COMMAND ${TEKVO_LLVM_DLLTOOL} -m ${TEKVO_DLLTOOL_MACHINE} -d ${TEKVO_MODULE_DEFINITION} -k
            -l ${TEKVO_MSVC_IMPORT_LIBRARY}
    DEPENDS ${TEKVO_MODULE_DEFINITION}
    COMMENT "Import library for MSVC hosts: tekvo_DLL.lib")
  add_custom_target(tekvo_DLL_msvc_import_library ALL DEPENDS ${TEKVO_MSVC_IMPORT_LIBRARY})
  install(FILES ${TEKVO_MSVC_IMPORT_LIBRARY} DESTINATION lib)
endif()

# The package: what a host needs, with the stand-in tool kept apart so that it
# is never mistaken for the real export tool.
install(TARGETS tekvo_DLL RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
install(TARGETS tekvo_query RUNTIME DESTINATION .)
install(TARGETS tekvo_exp_cmd RUNTIME DESTINATION stand-in)
install(FILES include/tekvo_DLL.h DESTINATION include)
install(FILES ${TEKVO_MODULE_DEFINITION} DESTINATION lib)
install(FILES examples/c/query_example.c DESTINATION examples/c)
install(FILES examples/cpp/query_example.cpp DESTINATION examples/cpp)
install(FILES LICENSE DESTINATION .)
# The bindings for C++, Pascal, C#, Python, Java, VBA and Node.js, and their examples.
install(FILES include/tekvo_DLL.hpp DESTINATION include)
install(FILES bindings/csharp/Tekvo.cs DESTINATION bindings/csharp)
install(FILES bindings/python/tekvo_dll.py DESTINATION bindings/python)
install(FILES bindings/java/tekvo/Kernel32.java bindings/java/tekvo/Tekvo.java bindings/java/tekvo/TekvoLibrary.java
  DESTINATION bindings/java/tekvo)
install(FILES bindings/vba/TekvoDLL.bas DESTINATION bindings/vba)
install(FILES examples/pascal/query_example.dpr DESTINATION examples/pascal)
install(FILES examples/python/query_example.py DESTINATION examples/python)
install(FILES examples/java/QueryExample.java DESTINATION examples/java)
install(FILES examples/vba/QueryExample.bas DESTINATION examples/vba)
install(FILES bindings/node/package.json bindings/node/index.js bindings/node/index.d.ts DESTINATION bindings/node)
install(FILES examples/node/query_example.js DESTINATION examples/node)

# The documents a host's integrator needs, each "path in the source tree|path
# in the package". Their relative links name files of the source tree; the
# package's copies name where the package puts those files, so that
# tools/query/README.md becomes docs/tekvo_query.md beside the others and the
# stand-in's description lies beside the stand-in; a link's text that names
# the file by its source path names its path in the package. (The
# release_package test follows every link in the ZIP.) The win64 package's
# copies give the 64-bit commands of docs/package/win64-texts.cmake, which
# also names the Pascal unit and the C# example, whose comments give them.
set(TEKVO_PACKAGE_DOCUMENTS
  "CHANGELOG.md|CHANGELOG.md"
  "bindings/pascal/TekvoDLL.pas|bindings/pascal/TekvoDLL.pas"
  "examples/csharp/QueryExample.cs|examples/csharp/QueryExample.cs"
  "bindings/node/README.md|bindings/node/README.md"
  "docs/bindings.md|docs/bindings.md"
  "docs/failure-behaviour.md|docs/failure-behaviour.md"
  "docs/release.md|docs/release.md"
  "docs/support.md|docs/support.md"
  "docs/troubleshooting.md|docs/troubleshooting.md"
  "docs/zh-CN/README.md|docs/zh-CN/README.md"
  "tools/query/README.md|docs/tekvo_query.md"
  "tools/stand_in/README.md|stand-in/README.md")
foreach(document IN LISTS TEKVO_PACKAGE_DOCUMENTS)
  string(REPLACE "|" ";" document "${document}")
  list(GET document 0 source)
  list(GET document 1 destination)
  list(APPEND tekvo_document_sources ${source})
  list(APPEND tekvo_document_destinations ${destination})
endforeach()
# Replaces, in the win64 package's copy of the document tekvo_document (its
# path in the package), a 32-bit text with its 64-bit one.
function(tekvo_win64_text document win32_text win64_text)
  if(document STREQUAL tekvo_document AND TEKVO_ARCHITECTURE STREQUAL "win64")
    string(REPLACE "<version>" "${PROJECT_VERSION}" win32_text "${win32_text}")
    string(REPLACE "<version>" "${PROJECT_VERSION}" win64_text "${win64_text}")
    string(REPLACE "${win32_text}" "${win64_text}" text "${text}")
    set(text "${text}" PARENT_SCOPE)
  endif()
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/package/win64-texts.cmake)
foreach(source destination IN ZIP_LISTS tekvo_document_sources tekvo_document_destinations)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
  file(READ ${CMAKE_SOURCE_DIR}/${source} text)
  cmake_path(GET source PARENT_PATH source_directory)
  cmake_path(GET destination PARENT_PATH destination_directory)
  # Each relative link's target, without its anchor. "](" is taken away
  # before the matches are used as a list, whose elements must not hold a
  # lone bracket.
  string(REGEX MATCHALL "\\]\\([^):# ]+" targets "${text}")
  string(REPLACE "](" "" targets "${targets}")
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    cmake_path(APPEND source_directory "${target}" OUTPUT_VARIABLE linked)
    cmake_path(NORMAL_PATH linked)
    set(linked_source "${linked}")
    list(FIND tekvo_document_sources "${linked}" index)
    if(index GREATER_EQUAL 0)
      list(GET tekvo_document_destinations ${index} linked)
    endif()
    set(linked_in_package "${linked}")
    set(linked "/package/${linked}")
    # Both as paths in the package, under a root of their own.
    cmake_path(RELATIVE_PATH linked BASE_DIRECTORY "/package/${destination_directory}" OUTPUT_VARIABLE relinked)
    string(REPLACE "](${target})" "](${relinked})" text "${text}")
    string(REPLACE "](${target}#" "](${relinked}#" text "${text}")
    foreach(named IN ITEMS "${target}" "${linked_source}")
      string(REPLACE "[${named}](${relinked}" "[${linked_in_package}](${relinked}" text "${text}")
    endforeach()
  endforeach()
  set(tekvo_document ${destination})
  include(${CMAKE_SOURCE_DIR}/docs/package/win64-texts.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/package/documents/${destination} "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/package/documents/${destination} DESTINATION ./${destination_directory})
endforeach()

# The CMake package: tekvo::tekvo_DLL for find_package(tekvo_DLL 1), and a
# consumer project of it.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tekvo_DLLConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES cmake/tekvo_DLLConfig.cmake ${CMAKE_BINARY_DIR}/tekvo_DLLConfigVersion.cmake
  DESTINATION lib/cmake/tekvo_DLL)
install(FILES examples/cmake/CMakeLists.txt DESTINATION examples/cmake)

# The package's own README.md, for integrators: the source tree's is for its
# developers. It names this package's bitness, files and compilers, and the
# commands in it run as written from the unpacked folder (the package_readme
# and cmake_package tests run them). Beside the CMake package, a MinGW
# toolchain file for each bitness.
# Each target: processor (the triplet's first part)|bits|package|MSVC's platform|CMake's -A platform|
# Delphi's compiler|Free Pascal's processor.
set(TEKVO_PACKAGE_TARGETS "i686|32|win32|x86|Win32|dcc32|i386" "x86_64|64|win64|x64|x64|dcc64|x86_64")
foreach(target IN LISTS TEKVO_PACKAGE_TARGETS)
  string(REPLACE "|" ";" target "${target}")
  list(GET target 0 TEKVO_TOOLCHAIN_PROCESSOR)
  list(GET target 1 TEKVO_TOOLCHAIN_BITS)
  list(GET target 2 TEKVO_TOOLCHAIN_ARCHITECTURE)
  set(TEKVO_TOOLCHAIN_TRIPLET ${TEKVO_TOOLCHAIN_PROCESSOR}-w64-mingw32)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/package-toolchain.cmake.in
    ${CMAKE_BINARY_DIR}/package/toolchain-${TEKVO_TOOLCHAIN_TRIPLET}.cmake @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/toolchain-${TEKVO_TOOLCHAIN_TRIPLET}.cmake DESTINATION lib/cmake/tekvo_DLL)
  if(TEKVO_TOOLCHAIN_ARCHITECTURE STREQUAL TEKVO_ARCHITECTURE)
    set(TEKVO_PACKAGE_BITS ${TEKVO_TOOLCHAIN_BITS})
    set(TEKVO_PACKAGE_TRIPLET ${TEKVO_TOOLCHAIN_TRIPLET})
    list(GET target 3 TEKVO_PACKAGE_MSVC_PLATFORM)
    list(GET target 4 TEKVO_PACKAGE_CMAKE_PLATFORM)
    list(GET target 5 TEKVO_PACKAGE_DELPHI)
    list(GET target 6 TEKVO_PACKAGE_FPC_CPU)
    set(TEKVO_PACKAGE_FPC_OS ${TEKVO_TOOLCHAIN_ARCHITECTURE})
    set(TEKVO_PACKAGE_FPC_TARGET ${TEKVO_PACKAGE_FPC_CPU}-${TEKVO_PACKAGE_FPC_OS})
  else()
    set(TEKVO_OTHER_BITS ${TEKVO_TOOLCHAIN_BITS})
    set(TEKVO_OTHER_ARCHITECTURE ${TEKVO_TOOLCHAIN_ARCHITECTURE})
  endif()
endforeach()
set(TEKVO_PACKAGE_FILE_NAME tekvo_DLL-${PROJECT_VERSION}-${TEKVO_ARCHITECTURE})
configure_file(${CMAKE_SOURCE_DIR}/docs/package/README.md.in ${CMAKE_BINARY_DIR}/package/README.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/README.md DESTINATION .)

# How cmake/package.cmake finds this build tree (scripts/package.sh and the
# release_package test run it).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tekvo_package.cmake @ONLY CONTENT [[
set(TEKVO_BUILD_DIRECTORY "@CMAKE_BINARY_DIR@")
set(TEKVO_PACKAGE_NAME "@TEKVO_PACKAGE_FILE_NAME@")
set(TEKVO_OBJCOPY "@CMAKE_OBJCOPY@")
set(TEKVO_STRIP "@CMAKE_STRIP@")
include("@CMAKE_SOURCE_DIR@/cmake/package.cmake")
]])
