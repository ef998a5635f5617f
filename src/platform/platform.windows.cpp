// The Windows platform layer: the calls the library makes, as the host's
// Windows provides them.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstdlib>

#include "wide_text.h"

namespace tekvo::platform {
namespace {

constexpr wchar_t kResultFilePath[] = L".\\data\\temp.log";
constexpr wchar_t kExportToolPath[] = L".\\tekvo_exp_cmd.exe";

// Standard output as it stood when the library was loaded: a host that
// redirects its output later does not redirect the notices.
const HANDLE standard_output_at_load = GetStdHandle(STD_OUTPUT_HANDLE);  // NOLINT(cert-err58-cpp): a C call, it cannot throw

}  // namespace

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

ToolProcess start_export_tool(const WideText& parameters) noexcept {
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS;
  start.lpVerb = L"open";
  start.lpFile = kExportToolPath;
  start.lpParameters = reinterpret_cast<const wchar_t*>(parameters.c_str());
  start.nShow = SW_HIDE;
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
