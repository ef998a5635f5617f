/* This test-only DLL has nothing of its own: narrow_only.def forwards its
 * exports to tekvo_DLL.dll, which the loader finds among the process's
 * modules. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
