# The definitions every Windows program and library of the tree is compiled
# with.

# windows.h is read alike everywhere: without its rarely used parts, with the
# wide API under the generic names, and declaring only what Windows 7, the
# oldest Windows the DLL supports, has, so that a newer API does not compile
# by accident. The examples are built without it, as a host builds them.
add_library(tekvo_windows_definitions INTERFACE)
target_compile_definitions(tekvo_windows_definitions INTERFACE
  WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
