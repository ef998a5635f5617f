// The Windows platform layer: the calls the library makes, as the host's
// Windows provides them.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>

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
  const DWORD request =
      capacity > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(capacity);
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

char* allocate_answer_block(std::size_t size) noexcept {
  return static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
}

char* resize_answer_block(char* block, std::size_t size) noexcept {
  return static_cast<char*>(HeapReAlloc(GetProcessHeap(), 0, block, size));
}

void release_answer_block(char* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

void fail_fast(const char* reason) noexcept {
  OutputDebugStringA(reason);
  TerminateProcess(GetCurrentProcess(), ERROR_NOT_ENOUGH_MEMORY);
  std::abort();
}

void append_thread_ansi_as_utf16(std::u16string& text, const char* narrow, std::size_t length) {
  // Code pages give no more UTF-16 units than bytes, so one call into room
  // of the string's own length does it; asking for the length first would
  // convert a long argument twice. A code page that needs more room still
  // gets it.
  const std::size_t bytes = length;
  // Past what the conversion can take the argument cannot be passed on
  // unchanged: the call then starts no tool, as for any other composing failure.
  if (bytes >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("argument too long to convert");
  const std::size_t start = text.size();
  text.resize(start + bytes + 1);
  int written = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, reinterpret_cast<wchar_t*>(text.data() + start),
                                    static_cast<int>(bytes + 1));
  if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, nullptr, 0);
    if (needed > 1) {
      text.resize(start + static_cast<std::size_t>(needed));
      written = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, reinterpret_cast<wchar_t*>(text.data() + start),
                                    needed);
    }
  }
  text.resize(start + (written > 1 ? static_cast<std::size_t>(written) - 1 : 0));
}

std::u16string export_tool_path() {
  const DWORD length = GetFullPathNameW(kExportToolPath, 0, nullptr, nullptr);
  if (length == 0) return {};
  std::u16string path(length, u'\0');
  const DWORD written = GetFullPathNameW(kExportToolPath, length, reinterpret_cast<wchar_t*>(path.data()), nullptr);
  path.resize(written < length ? written : 0);
  return path;
}

ToolProcess start_export_tool(const std::u16string& parameters) noexcept {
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
