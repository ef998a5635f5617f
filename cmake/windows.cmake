# What the Windows builds share: the target's bitness, worked out here once,
# and the definitions every Windows program and library of the tree is
# compiled with.

# The bitness, with the names the .def writer, objdump, dlltool, the release
# package and the binding tests give it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TEKVO_BITS 64)
  set(TEKVO_I386 FALSE)
  set(TEKVO_ARCHITECTURE win64)
  set(TEKVO_PE_FORMAT pei-x86-64)
  set(TEKVO_DLLTOOL_MACHINE i386:x86-64)
  set(TEKVO_DOTNET_PLATFORM x64)
else()
  set(TEKVO_BITS 32)
  set(TEKVO_I386 TRUE)
  set(TEKVO_ARCHITECTURE win32)
  set(TEKVO_PE_FORMAT pei-i386)
  set(TEKVO_DLLTOOL_MACHINE i386)
  set(TEKVO_DOTNET_PLATFORM x86)
endif()

# windows.h is read alike everywhere: without its rarely used parts, with the
# wide API under the generic names, and declaring only what Windows 7, the
# oldest Windows the DLL supports, has, so that a newer API does not compile
# by accident. The examples are built without it, as a host builds them.
add_library(tekvo_windows_definitions INTERFACE)
target_compile_definitions(tekvo_windows_definitions INTERFACE
  WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
