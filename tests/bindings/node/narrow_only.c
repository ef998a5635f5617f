/* This test-only DLL stands for tekvo_DLL.dll 1.2.0 in the Node tests: it
 * exports that release's cdecl functions alone, and neither the Unicode entry
 * points nor tekvo_last_cause. Each calls the export of its name in the
 * tekvo_DLL.dll that the process has loaded, which the tests load before it.
 * (Forwarded exports would need no code, but lld 14 writes an i386 forwarder's
 * target with a leading underscore, which no loader finds.) */
#include <windows.h>

typedef char*(__cdecl* query_1)(const char*);
typedef char*(__cdecl* query_2)(const char*, const char*);
typedef char*(__cdecl* query_3)(const char*, const char*, const char*);
typedef char*(__cdecl* query_4)(const char*, const char*, const char*, const char*);
typedef unsigned long(__cdecl* set_wait_limit)(unsigned long);

/* Returns the export `name` of the loaded tekvo_DLL.dll. */
static FARPROC loaded_export(const char* name) { return GetProcAddress(GetModuleHandleW(L"tekvo_DLL.dll"), name); }

#define TEKVO_QUERY_1(name) \
  __declspec(dllexport) char* __cdecl name(const char* a1) { return ((query_1)loaded_export(#name))(a1); }
#define TEKVO_QUERY_2(name)                                                  \
  __declspec(dllexport) char* __cdecl name(const char* a1, const char* a2) { \
    return ((query_2)loaded_export(#name))(a1, a2);                          \
  }
#define TEKVO_QUERY_3(name)                                                                  \
  __declspec(dllexport) char* __cdecl name(const char* a1, const char* a2, const char* a3) { \
    return ((query_3)loaded_export(#name))(a1, a2, a3);                                      \
  }
#define TEKVO_QUERY_4(name)                                                                                  \
  __declspec(dllexport) char* __cdecl name(const char* a1, const char* a2, const char* a3, const char* a4) { \
    return ((query_4)loaded_export(#name))(a1, a2, a3, a4);                                                  \
  }

TEKVO_QUERY_4(get_fpjcxx)
TEKVO_QUERY_3(get_fpjcxx_ukey)
TEKVO_QUERY_4(get_fplyxx)
TEKVO_QUERY_3(get_fplyxx_ukey)
TEKVO_QUERY_2(get_nsrjbxx)
TEKVO_QUERY_1(get_nsrjbxx_ukey)
TEKVO_QUERY_4(get_nsrzsxx)
TEKVO_QUERY_3(get_nsrzsxx_ukey)
TEKVO_QUERY_4(get_zzsnssbbxx)
TEKVO_QUERY_3(get_zzsnssbbxx_ukey)

__declspec(dllexport) unsigned long __cdecl tekvo_set_wait_limit(unsigned long milliseconds) {
  return ((set_wait_limit)loaded_export("tekvo_set_wait_limit"))(milliseconds);
}
