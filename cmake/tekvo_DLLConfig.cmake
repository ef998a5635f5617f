# This file defines tekvo::tekvo_DLL: the DLL of this package, with the header
# and the import library for the consumer's toolchain (MSVC's own format, or
# MinGW's).
#   find_package(tekvo_DLL 1 REQUIRED)
#   target_link_libraries(app PRIVATE tekvo::tekvo_DLL)
# Paths are taken from where this file lies (lib/cmake/tekvo_DLL), so the
# unpacked package may be moved anywhere.
get_filename_component(_tekvo_DLL_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET tekvo::tekvo_DLL)
  if(MSVC)
    set(_tekvo_DLL_import_library "${_tekvo_DLL_root}/lib/tekvo_DLL.lib")
  else()
    set(_tekvo_DLL_import_library "${_tekvo_DLL_root}/lib/libtekvo_DLL.dll.a")
  endif()
  add_library(tekvo::tekvo_DLL SHARED IMPORTED)
  set_target_properties(tekvo::tekvo_DLL PROPERTIES
    IMPORTED_LOCATION "${_tekvo_DLL_root}/tekvo_DLL.dll"
    IMPORTED_IMPLIB "${_tekvo_DLL_import_library}"
    INTERFACE_INCLUDE_DIRECTORIES "${_tekvo_DLL_root}/include")
  unset(_tekvo_DLL_import_library)
endif()
unset(_tekvo_DLL_root)
