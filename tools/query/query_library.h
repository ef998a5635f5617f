// This host loads tekvo_DLL.dll by name, so that Windows looks beside
// tekvo_query.exe first, as it does for a host's own DLLs.
#ifndef TEKVO_TOOLS_QUERY_QUERY_LIBRARY_H
#define TEKVO_TOOLS_QUERY_QUERY_LIBRARY_H

#include <windows.h>

namespace tekvo::query {

inline constexpr wchar_t kLibraryFileName[] = L"tekvo_DLL.dll";

inline HMODULE load_query_library() { return LoadLibraryW(kLibraryFileName); }

}  // namespace tekvo::query

#endif
