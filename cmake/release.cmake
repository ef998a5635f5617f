# What a release of the DLL carries beyond the code: its version resource, an
# import library for each toolchain family, a CMake package, and the ZIP
# package with the debug files beside it (cmake/package.cmake).
if(NOT WIN32)
  return()
endif()

enable_language(RC)
configure_file(${CMAKE_SOURCE_DIR}/src/tekvo_DLL.rc.in ${CMAKE_BINARY_DIR}/tekvo_DLL.rc @ONLY)
target_sources(tekvo_DLL PRIVATE ${CMAKE_BINARY_DIR}/tekvo_DLL.rc)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TEKVO_ARCHITECTURE win64)
  set(TEKVO_DLLTOOL_MACHINE i386:x86-64)
else()
  set(TEKVO_ARCHITECTURE win32)
  set(TEKVO_DLLTOOL_MACHINE i386)
endif()

# MinGW links write libtekvo_DLL.dll.a themselves; MSVC hosts need an import
# library in their own format, made from the same .def. On i386 the .def names
# are the plain C names: the tool adds the cdecl underscore to the symbols and
# imports by the undecorated name.
if(MSVC)
  set(TEKVO_MSVC_IMPORT_LIBRARY $<TARGET_LINKER_FILE:tekvo_DLL>)
else()
  find_program(TEKVO_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
  set(TEKVO_MSVC_IMPORT_LIBRARY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/tekvo_DLL.lib)
  add_custom_command(
    OUTPUT ${TEKVO_MSVC_IMPORT_LIBRARY}
    COMMAND ${TEKVO_LLVM_DLLTOOL} -m ${TEKVO_DLLTOOL_MACHINE} -d ${CMAKE_SOURCE_DIR}/src/tekvo_DLL.def
            -l ${TEKVO_MSVC_IMPORT_LIBRARY}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/tekvo_DLL.def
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
install(FILES src/tekvo_DLL.def DESTINATION lib)
install(FILES examples/c/query_example.c DESTINATION examples/c)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION .)
install(FILES docs/zh-CN/README.md DESTINATION docs/zh-CN)
# The bindings for C++, Pascal, C#, Python and Node.js, and their examples.
install(FILES include/tekvo_DLL.hpp DESTINATION include)
install(FILES bindings/pascal/TekvoDLL.pas DESTINATION bindings/pascal)
install(FILES bindings/csharp/Tekvo.cs DESTINATION bindings/csharp)
install(FILES bindings/python/tekvo_dll.py DESTINATION bindings/python)
install(FILES bindings/node/package.json bindings/node/index.js bindings/node/index.d.ts bindings/node/README.md
  DESTINATION bindings/node)
install(FILES examples/pascal/query_example.dpr DESTINATION examples/pascal)
install(FILES examples/csharp/QueryExample.cs DESTINATION examples/csharp)
install(FILES examples/python/query_example.py DESTINATION examples/python)
install(FILES examples/node/query_example.js DESTINATION examples/node)

# The CMake package: tekvo::tekvo_DLL for find_package(tekvo_DLL 1), and a
# consumer project of it.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tekvo_DLLConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES cmake/tekvo_DLLConfig.cmake ${CMAKE_BINARY_DIR}/tekvo_DLLConfigVersion.cmake
  DESTINATION lib/cmake/tekvo_DLL)
install(FILES examples/cmake/CMakeLists.txt DESTINATION examples/cmake)

# How cmake/package.cmake finds this build tree (scripts/package.sh and the
# release_package test run it).
set(TEKVO_PACKAGE_FILE_NAME tekvo_DLL-${PROJECT_VERSION}-${TEKVO_ARCHITECTURE})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tekvo_package.cmake @ONLY CONTENT [[
set(TEKVO_BUILD_DIRECTORY "@CMAKE_BINARY_DIR@")
set(TEKVO_PACKAGE_NAME "@TEKVO_PACKAGE_FILE_NAME@")
set(TEKVO_OBJCOPY "@CMAKE_OBJCOPY@")
set(TEKVO_STRIP "@CMAKE_STRIP@")
include("@CMAKE_SOURCE_DIR@/cmake/package.cmake")
]])
