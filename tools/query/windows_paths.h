// These functions read the paths and names that Windows fills in, through the
// Windows layer's system_path, and compare folders as Windows names them.
#ifndef TEKVO_TOOLS_QUERY_WINDOWS_PATHS_H
#define TEKVO_TOOLS_QUERY_WINDOWS_PATHS_H

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/platform.windows.h"

namespace tekvo::query {

// Returns the text that Windows fills in through `ask(buffer, room)`, as
// platform::system_path reads it, or the empty text when the call fails.
template <typename Ask>
std::wstring system_text(Ask ask) {
  std::size_t length = 0;
  wchar_t* const path = platform::system_path(ask, length);
  if (path == nullptr) return {};
  std::wstring text(path, length);
  platform::release_memory(path);
  return text;
}

// Returns the path of the module loaded at `module`, or of this program for
// null.
std::wstring module_path(HMODULE module);

// Returns the current directory, as GetCurrentDirectoryW gives it.
std::wstring current_directory();

// Returns the full path of `path`, taken from the current directory.
std::wstring full_path(const wchar_t* path);

// Returns `path` up to its last backslash.
std::wstring directory_of(const std::wstring& path);

// Returns the value of an environment variable, or the empty text when it is
// not set.
std::wstring environment_variable(const wchar_t* name);

// Returns a folder's path as the comparisons below take it: in its long form
// when it holds a short name such as PROGRA~1, and without a backslash at its
// end. A path without one is taken as it is, so that a 32-bit program's system
// folder, which Windows redirects to SysWOW64, keeps its name.
std::wstring comparable_path(const std::wstring& path);

// Tells whether `path` is `folder` or lies under it, both comparable paths,
// comparing them as Windows compares names: without regard to case, and by
// whole components.
bool lies_in(const std::wstring& path, const std::wstring& folder);

// Returns the final path of an open file or directory as --check shows it:
// without the "\\?\" prefix, "\\?\UNC\" becoming "\\"; empty when it cannot
// be had.
std::wstring final_path_of(HANDLE opened);

}  // namespace tekvo::query

#endif
