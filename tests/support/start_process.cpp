/*
 * Starts a program with CreateProcessW and keeps its process handle, whose null value marks a
 * failed start for wait() and the destructor.
 */
#include "start_process.h"

#include <windows.h>

namespace tekvo::test {

Process::Process(const ProcessStart& start) {
  // The quotes keep a path with blanks one word; the string is mutable because CreateProcessW may
  // write into it.
  std::wstring command_line = L"\"" + start.program.wstring() + L"\" " + start.arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (start.standard_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = start.standard_handles->input;
    startup.hStdOutput = start.standard_handles->output;
    startup.hStdError = start.standard_handles->error;
  }
  const wchar_t* const directory = start.directory.empty() ? nullptr : start.directory.c_str();
  PROCESS_INFORMATION process = {};
  // With TRUE the program inherits every inheritable handle of this process, not just the three
  // named.
  if (!CreateProcessW(start.program.c_str(), command_line.data(), nullptr, nullptr,
                      start.standard_handles ? TRUE : FALSE, start.creation_flags, nullptr, directory, &startup,
                      &process)) {
    return;
  }
  // Closing the thread's handle does not stop the thread.
  CloseHandle(process.hThread);
  handle_ = process.hProcess;
}

Process::~Process() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

unsigned long Process::wait() const {
  if (handle_ == nullptr) return kNotStarted;
  WaitForSingleObject(handle_, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(handle_, &code);
  return code;
}

std::filesystem::path this_program() {
  wchar_t path[MAX_PATH * 4];
  // The length excludes the terminating NUL, and is 0 on failure, which gives an empty path.
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::wstring(path, length);
}

}  // namespace tekvo::test
