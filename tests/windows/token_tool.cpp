// The token tool is a test-only export tool for calls that overlap. Copied
// into a working directory as tekvo_exp_cmd.exe, it is started as
//   tekvo_exp_cmd OPERATION TOKEN DELAY_MS [EVENT]
// sets the named event EVENT once it runs (so that a test knows a call is
// under way), waits DELAY_MS milliseconds, then writes TOKEN and CR LF as
// data\temp.log, so that every call can tell its own answer from another's.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  if (argc > 4 && argv[4][0] != L'\0') {
    const HANDLE running = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]);
    if (running != nullptr) {
      SetEvent(running);
      CloseHandle(running);
    }
  }
  Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  std::string answer;
  for (const wchar_t* c = argv[2]; *c != L'\0'; ++c) answer += static_cast<char>(*c);
  answer += "\r\n";
  CreateDirectoryW(L"data", nullptr);
  const HANDLE file = CreateFileW(L"data\\temp.log", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
