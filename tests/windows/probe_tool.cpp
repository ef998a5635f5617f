// The probe is a test-only export tool. Copied into a test's working
// directory as tekvo_exp_cmd.exe, it records what it received from the
// library and then plays the part the test's script gives it.
//
// The record (probe_record.txt) holds one "key value" line each, with texts
// as hex of their UTF-16 code units, so that every character survives. The
// shell's split of the command line is the reader's to make: the probe does
// not load the shell, whose start under Wine costs more than the rest of the
// probe's.
//   command_line HEX       GetCommandLineW(), as Windows handed it over
//   crt_argument HEX       each of the C runtime's argv words, in order
//   current_directory HEX
//   show_window N          STARTUPINFO.wShowWindow, or -1 without STARTF_USESHOWWINDOW
//   priority_class N       its own priority class, once the library has lowered it
//   process_id N           its process id, for a test that it was ended
//
// The script (probe_script.txt) is optional; it holds one command per line,
// run in order:
//   delay_ms N       sleep N milliseconds
//   write_hex HEX    write these bytes as data\temp.log
//   exit N           end with exit code N
//   crash            end by an access violation
//   hold             leave data\temp.log open, shared for reading and
//                    writing, in a helper process that outlives the probe:
//                    it writes probe_holding once the file is open, and closes
//                    it and removes probe_holding when probe_release appears
//   detach_write_hex N HEX
//                    start a detached helper process, as launchers do, that
//                    writes these bytes as data\temp.log N milliseconds later
//                    and writes probe_helper_done after it, and go on at once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "hex.h"
#include "start_process.h"

namespace {

using tekvo::test::units_of_hex;

std::string hex_of(const wchar_t* text) { return tekvo::test::hex_of_units(std::wstring_view(text)); }

// The library lowers the tool's priority right after the start, so the probe
// gives it a moment before it reports its own.
DWORD priority_class_once_lowered() {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const DWORD priority = GetPriorityClass(GetCurrentProcess());
    if (priority == IDLE_PRIORITY_CLASS) return priority;
    Sleep(10);
  }
  return GetPriorityClass(GetCurrentProcess());
}

void write_record(int argc, wchar_t** argv) {
  std::ostringstream record;
  record << "command_line " << hex_of(GetCommandLineW()) << '\n';
  for (int i = 0; i < argc; ++i) record << "crt_argument " << hex_of(argv[i]) << '\n';
  wchar_t directory[MAX_PATH * 4];
  if (GetCurrentDirectoryW(MAX_PATH * 4, directory) != 0)
    record << "current_directory " << hex_of(directory) << '\n';
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  record << "show_window "
         << ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? static_cast<int>(startup.wShowWindow) : -1) << '\n';
  record << "priority_class " << priority_class_once_lowered() << '\n';
  record << "process_id " << GetCurrentProcessId() << '\n';
  std::ofstream("probe_record.txt", std::ios::binary) << record.str();
}

void write_result_file(const std::string& bytes) {
  CreateDirectoryW(L"data", nullptr);
  std::ofstream("data\\temp.log", std::ios::binary | std::ios::trunc) << bytes;
}

bool file_exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void wait_for_file(const wchar_t* path, bool present) {
  for (int attempt = 0; attempt < 3000 && file_exists(path) != present; ++attempt) Sleep(10);
}

int hold_result_file() {
  const HANDLE file = CreateFileW(L"data\\temp.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  std::ofstream("probe_holding") << "holding";
  wait_for_file(L"probe_release", true);
  CloseHandle(file);
  DeleteFileW(L"probe_release");
  DeleteFileW(L"probe_holding");
  return file == INVALID_HANDLE_VALUE ? 1 : 0;
}

void start_holder() {
  const tekvo::test::Process holder({tekvo::test::this_program(), L"--hold"});
  if (holder.started()) wait_for_file(L"probe_holding", true);
}

int write_after(const wchar_t* milliseconds, const wchar_t* hex) {
  Sleep(static_cast<DWORD>(std::wcstoul(milliseconds, nullptr, 10)));
  write_result_file(units_of_hex<char>(std::string(hex, hex + std::wcslen(hex))));
  std::ofstream("probe_helper_done") << "done";
  return 0;
}

void start_detached_writer(unsigned long milliseconds, const std::string& hex) {
  const std::wstring arguments =
      L"--write-after " + std::to_wstring(milliseconds) + L" " + std::wstring(hex.begin(), hex.end());
  const tekvo::test::Process helper({tekvo::test::this_program(), arguments, {}, std::nullopt, DETACHED_PROCESS});
  if (!helper.started()) std::fprintf(stderr, "probe: the helper did not start\n");
}

int run_script() {
  std::ifstream script("probe_script.txt");
  std::string command;
  while (script >> command) {
    if (command == "delay_ms") {
      unsigned long milliseconds = 0;
      script >> milliseconds;
      Sleep(static_cast<DWORD>(milliseconds));
    } else if (command == "write_hex") {
      std::string hex;
      script >> hex;
      write_result_file(units_of_hex<char>(hex));
    } else if (command == "exit") {
      int code = 0;
      script >> code;
      return code;
    } else if (command == "detach_write_hex") {
      unsigned long milliseconds = 0;
      std::string hex;
      script >> milliseconds >> hex;
      start_detached_writer(milliseconds, hex);
    } else if (command == "hold") {
      start_holder();
    } else if (command == "crash") {
      // Windows shows no error dialog, since the crash is the test, not a
      // fault to report.
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
      *static_cast<volatile int*>(nullptr) = 0;
    } else {
      std::fprintf(stderr, "probe: unknown script command %s\n", command.c_str());
      return 99;
    }
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--hold") return hold_result_file();
  if (argc == 4 && std::wstring(argv[1]) == L"--write-after") return write_after(argv[2], argv[3]);
  write_record(argc, argv);
  return run_script();
}
