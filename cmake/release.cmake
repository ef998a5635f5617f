# What a release of the DLL carries beyond the code: its version resource, an
# import library for each toolchain family, and the ZIP package.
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
install(FILES README.md LICENSE DESTINATION .)
# The bindings for C++, Pascal, C# and Python, and their examples.
install(FILES include/tekvo_DLL.hpp DESTINATION include)
install(FILES bindings/pascal/TekvoDLL.pas DESTINATION bindings/pascal)
install(FILES bindings/csharp/Tekvo.cs DESTINATION bindings/csharp)
install(FILES bindings/python/tekvo_dll.py DESTINATION bindings/python)
install(FILES examples/pascal/query_example.dpr DESTINATION examples/pascal)
install(FILES examples/csharp/QueryExample.cs DESTINATION examples/csharp)
install(FILES examples/python/query_example.py DESTINATION examples/python)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tekvo_DLL)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TEKVO_PACKAGE_FILE_NAME tekvo_DLL-${PROJECT_VERSION}-${TEKVO_ARCHITECTURE})
set(CPACK_PACKAGE_FILE_NAME ${TEKVO_PACKAGE_FILE_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
