// DllMain is the library's entry point. It keeps a duplicate of the standard
// output handle when the DLL is loaded, so that the notices go to the output
// the process had then, and closes it when the DLL is unloaded; it sets up
// nothing else.
#include "platform/platform.windows.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tekvo::platform::keep_standard_output();
  if (reason == DLL_PROCESS_DETACH) tekvo::platform::release_standard_output();
  return TRUE;
}
