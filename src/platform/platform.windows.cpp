// The Windows platform layer: the calls the library makes, as the host's
// Windows provides them.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/start_record.windows.h"
#include "wide_text.h"

namespace tekvo::platform {
namespace {

constexpr wchar_t kResultFilePath[] = L".\\data\\temp.log";
constexpr wchar_t kExportToolPath[] = L".\\tekvo_exp_cmd.exe";

// Standard output as it stood when the library was loaded: a host that
// redirects its output later does not redirect the notices.
const HANDLE standard_output_at_load = GetStdHandle(STD_OUTPUT_HANDLE);  // NOLINT(cert-err58-cpp): a C call, it cannot throw

// Fills `path` through `ask(buffer, room)`, a call that answers with the
// path's length, or, when the room is too small, with the room it needs
// (its NUL included), or 0 when it fails.
template <typename Ask>
bool fill_path(WideText& path, Ask ask) {
  DWORD room = MAX_PATH;
  // The path may grow between two calls; a few tries are enough.
  for (int attempt = 0; attempt < 4; ++attempt) {
    path.truncate(0);
    char16_t* const buffer = path.extend(room);
    if (buffer == nullptr) return false;
    const DWORD length = ask(reinterpret_cast<wchar_t*>(buffer), room);
    if (length == 0) return false;
    if (length < room) {
      path.truncate(length);
      return true;
    }
    room = length;
  }
  return false;
}

// The current directory as one spelling for every way of naming it: its final
// path (links, 8.3 names and relative parts resolved), or its full path where
// that cannot be had, in upper case.
bool working_directory_key(WideText& key) {
  WideText path;
  bool found = false;
  const HANDLE directory = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory != INVALID_HANDLE_VALUE) {
    found = fill_path(path, [&](wchar_t* buffer, DWORD room) {
      return GetFinalPathNameByHandleW(directory, buffer, room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    CloseHandle(directory);
  }
  if (!found) {
    found = fill_path(path, [](wchar_t* buffer, DWORD room) { return GetFullPathNameW(L".", room, buffer, nullptr); });
  }
  if (!found || path.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(path.size());
  char16_t* const folded = key.extend(path.size());
  return folded != nullptr &&
         LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t*>(path.c_str()), length,
                      reinterpret_cast<wchar_t*>(folded), length) == length;
}

// "Local\" or "Global\", then the lock's name: a 64-bit FNV-1a hash of the
// directory's key, which any path length fits into the name limit.
constexpr wchar_t kLockNameStem[] = L"tekvo_DLL.directory.";
constexpr std::size_t kLockNameRoom = 8 + sizeof kLockNameStem / sizeof(wchar_t) + 16;

void write_lock_name(wchar_t (&name)[kLockNameRoom], const wchar_t* name_space, std::uint64_t hash) {
  wchar_t* out = name;
  for (const wchar_t* in = name_space; *in != L'\0'; ++in) *out++ = *in;
  for (const wchar_t* in = kLockNameStem; *in != L'\0'; ++in) *out++ = *in;
  for (int shift = 60; shift >= 0; shift -= 4) *out++ = L"0123456789abcdef"[(hash >> shift) & 0xF];
  *out = L'\0';
}

}  // namespace

// Named mutexes, so that other processes find the same lock. Every call takes
// the one of its session's namespace (Local\), which any process may make, and
// then, where this process may make or open it, the one of the global
// namespace (Global\), which reaches hosts in other sessions, such as a
// service and a desktop program. A host that is refused the global one (its
// maker's security lets no other user in) still waits for every host of its
// own session. Both are always taken in this order, so no two calls can wait
// for each other.
DirectoryLock lock_working_directory() noexcept {
  DirectoryLock lock;
  WideText key;
  if (!working_directory_key(key)) return lock;
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char16_t unit : key.view()) hash = (hash ^ unit) * 0x100000001B3u;
  const wchar_t* const name_spaces[] = {L"Local\\", L"Global\\"};
  std::size_t taken = 0;
  for (const wchar_t* name_space : name_spaces) {
    wchar_t name[kLockNameRoom];
    write_lock_name(name, name_space, hash);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) continue;
    // An abandoned mutex is handed over to the waiter: the next call runs.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      lock.handles[taken++] = reinterpret_cast<std::intptr_t>(mutex);
    } else {
      CloseHandle(mutex);
    }
  }
  lock.held = taken > 0;
  return lock;
}

void unlock_working_directory(DirectoryLock& lock) noexcept {
  for (std::size_t i = sizeof lock.handles / sizeof *lock.handles; i-- > 0;) {
    if (lock.handles[i] == 0) continue;
    ReleaseMutex(reinterpret_cast<HANDLE>(lock.handles[i]));
    CloseHandle(reinterpret_cast<HANDLE>(lock.handles[i]));
  }
  lock = DirectoryLock{};
}

ResultFile open_result_file() noexcept {
  const HANDLE handle = CreateFileW(kResultFilePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return {true, reinterpret_cast<std::intptr_t>(handle)};
}

ReadStatus read_result_file(const ResultFile& file, char* buffer, std::size_t capacity,
                            std::size_t& count) noexcept {
  const DWORD request = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, request, &read, nullptr)) return ReadStatus::failed;
  if (read == 0) return ReadStatus::end_of_file;
  count = read;
  return ReadStatus::data;
}

std::uint64_t result_file_size(const ResultFile& file) noexcept {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file.handle), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void close_result_file(ResultFile& file) noexcept {
  CloseHandle(reinterpret_cast<HANDLE>(file.handle));
  file = ResultFile{};
}

void delete_result_file() noexcept { DeleteFileW(kResultFilePath); }

bool write_standard_output(const char* bytes, std::size_t size) noexcept {
  const HANDLE output = standard_output_at_load;
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(output, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

void* allocate_memory(std::size_t size) noexcept { return HeapAlloc(GetProcessHeap(), 0, size); }

void* resize_memory(void* block, std::size_t size) noexcept { return HeapReAlloc(GetProcessHeap(), 0, block, size); }

void release_memory(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

void fail_fast(const char* reason) noexcept {
  OutputDebugStringA(reason);
  TerminateProcess(GetCurrentProcess(), ERROR_NOT_ENOUGH_MEMORY);
  std::abort();
}

bool append_thread_ansi_as_utf16(WideText& text, const char* narrow, std::size_t length) noexcept {
  // Past what the conversion can take the argument cannot be passed on
  // unchanged: the call then starts no tool, as for any other composing failure.
  if (length >= static_cast<std::size_t>(INT_MAX)) return false;
  // Code pages give no more UTF-16 units than bytes, so one call into room of
  // the string's own length does it; asking for the length first would
  // convert a long argument twice. A code page that needs more room still
  // gets it.
  const std::size_t start = text.size();
  char16_t* room = text.extend(length + 1);
  if (room == nullptr) return false;
  int written = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, reinterpret_cast<wchar_t*>(room),
                                    static_cast<int>(length + 1));
  if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, nullptr, 0);
    if (needed > 1) {
      text.truncate(start);
      room = text.extend(static_cast<std::size_t>(needed));
      if (room == nullptr) return false;
      written = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, reinterpret_cast<wchar_t*>(room), needed);
    }
  }
  text.truncate(start + (written > 1 ? static_cast<std::size_t>(written) - 1 : 0));
  return true;
}

bool export_tool_path_length(std::size_t& length) noexcept {
  // Asked without a buffer, the call gives the room the path needs, its NUL
  // included.
  const DWORD room = GetFullPathNameW(kExportToolPath, 0, nullptr, nullptr);
  if (room == 0) return false;
  length = room - 1;
  return true;
}

SHELLEXECUTEINFOW export_tool_start_record(const wchar_t* parameters) noexcept {
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpVerb = L"open";
  start.lpFile = kExportToolPath;
  start.lpParameters = parameters;
  start.nShow = SW_HIDE;
  return start;
}

ToolProcess start_export_tool(const WideText& parameters) noexcept {
  SHELLEXECUTEINFOW start = export_tool_start_record(reinterpret_cast<const wchar_t*>(parameters.c_str()));
  ToolProcess tool;
  if (ShellExecuteExW(&start) && start.hProcess != nullptr) {
    tool.started = true;
    tool.handle = reinterpret_cast<std::intptr_t>(start.hProcess);
  }
  return tool;
}

void lower_tool_priority(const ToolProcess& tool) noexcept {
  SetPriorityClass(reinterpret_cast<HANDLE>(tool.handle), IDLE_PRIORITY_CLASS);
}

void raise_process_priority() noexcept { SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS); }

void raise_thread_priority() noexcept { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

void wait_for_tool(const ToolProcess& tool) noexcept {
  WaitForSingleObject(reinterpret_cast<HANDLE>(tool.handle), INFINITE);
}

void close_tool(ToolProcess& tool) noexcept {
  CloseHandle(reinterpret_cast<HANDLE>(tool.handle));
  tool = ToolProcess{};
}

}  // namespace tekvo::platform
