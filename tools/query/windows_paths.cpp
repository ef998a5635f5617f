/*
 * The path readers wrap one Windows call each in a callback and leave the buffer and its release
 * to system_text, so a failed call comes back as empty text. The folder check takes two steps:
 * comparable_path brings each path to one form, then lies_in compares them as text.
 */
#include "windows_paths.h"

namespace tekvo::query {

std::wstring module_path(HMODULE module) {
  return system_text([module](wchar_t* buffer, DWORD room) {
    // GetModuleFileNameW cuts a path that does not fit so that it fills the
    // room exactly; the room is then taken as too small, and the room of the
    // longest path Windows has is asked for.
    constexpr DWORD kLongestPathRoom = 32768;
    const DWORD length = GetModuleFileNameW(module, buffer, room);
    return length == room ? kLongestPathRoom : length;
  });
}

std::wstring current_directory() {
  return system_text([](wchar_t* buffer, DWORD room) { return GetCurrentDirectoryW(room, buffer); });
}

std::wstring full_path(const wchar_t* path) {
  return system_text([path](wchar_t* buffer, DWORD room) { return GetFullPathNameW(path, room, buffer, nullptr); });
}

// Without a backslash find_last_of gives npos, and substr then returns the whole path.
std::wstring directory_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring environment_variable(const wchar_t* name) {
  return system_text([name](wchar_t* buffer, DWORD room) { return GetEnvironmentVariableW(name, buffer, room); });
}

std::wstring comparable_path(const std::wstring& path) {
  std::wstring long_path;
  if (path.find(L'~') != std::wstring::npos) {
    long_path =
        system_text([&path](wchar_t* buffer, DWORD room) { return GetLongPathNameW(path.c_str(), buffer, room); });
  }
  // Still empty when there was no tilde or the long form could not be had; the path then stands as
  // given.
  if (long_path.empty()) long_path = path;
  while (!long_path.empty() && long_path.back() == L'\\') long_path.pop_back();
  return long_path;
}

bool lies_in(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  const int size = static_cast<int>(folder.size());
  // For the folder C:\App, C:\Apple matches in its first six characters, but the next is "l", not
  // a backslash.
  return CompareStringOrdinal(path.data(), size, folder.data(), size, TRUE) == CSTR_EQUAL &&
         (path.size() == folder.size() || path[folder.size()] == L'\\');
}

std::wstring final_path_of(HANDLE opened) {
  std::wstring path = system_text([opened](wchar_t* buffer, DWORD room) {
    return GetFinalPathNameByHandleW(opened, buffer, room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
  return path;
}

}  // namespace tekvo::query
