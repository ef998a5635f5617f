// A call works in the current directory as it found it when it began: a host
// that moves to another directory while a call runs (a file dialog on another
// thread does) neither loses the call's answer nor touches the other
// directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "read_file.h"
#include "result_file_cases.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

TEST(CallDirectory, ACallKeepsItsDirectoryWhenTheHostMovesDuringIt) {
  WindowsWorkingDirectory first(u" first \u4E2D\u6587");
  first.install_probe();
  first.write_probe_script("delay_ms 1000\nwrite_hex " + hex_of("first's answer\r\n"));
  // A directory with a tool and a result file of its own, which the call must
  // leave as they are.
  WindowsWorkingDirectory second(u" second");
  second.install_probe();
  second.write_probe_script("write_hex " + hex_of("second's answer\r\n"));
  second.write_result_file("left in second\r\n");
  ASSERT_TRUE(SetCurrentDirectoryW(first.path().c_str()));

  std::thread mover([&] {
    Sleep(300);
    SetCurrentDirectoryW(second.path().c_str());
  });
  const std::string answer = take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  mover.join();

  EXPECT_EQ(answer, "first's answer");
  EXPECT_FALSE(first.result_file_exists());
  const ProbeRecord record = first.take_probe_record();
  ASSERT_TRUE(record.present);
  EXPECT_EQ(std::wstring(record.current_directory.begin(), record.current_directory.end()), first.path().wstring());
  EXPECT_EQ(read_file(second.path() / L"data" / L"temp.log"), "left in second\r\n");
  EXPECT_FALSE(fs::exists(second.path() / L"probe_record.txt")) << "the tool of the other directory was started";
  EXPECT_EQ(take_notices(), "");
}

// In a directory whose result file's path passes MAX_PATH, the file is opened
// and deleted through the prefix that lifts the limit.
TEST(CallDirectory, AResultFilePastMaxPathIsReadAndDeleted) {
  WindowsWorkingDirectory base;
  const std::wstring long_name = L"\\\\?\\" + (base.path() / std::wstring(120, L'd') / std::wstring(120, L'e')).wstring();
  fs::create_directories(long_name + L"\\data");
  const std::wstring result_file = long_name + L"\\data\\temp.log";
  ASSERT_GE(result_file.size() - 4, static_cast<std::size_t>(MAX_PATH));
  std::ofstream(fs::path(result_file), std::ios::binary) << "long path answer\r\n";
  if (!SetCurrentDirectoryW(long_name.c_str())) GTEST_SKIP() << "this Windows keeps the current directory short";
  const std::string answer = take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
  SetCurrentDirectoryW(base.path().c_str());
  EXPECT_EQ(answer, "long path answer");
  EXPECT_FALSE(fs::exists(fs::path(result_file)));
  // The directories go one by one, through the prefix, so that the base can go.
  RemoveDirectoryW((long_name + L"\\data").c_str());
  RemoveDirectoryW(long_name.c_str());
  RemoveDirectoryW((L"\\\\?\\" + (base.path() / std::wstring(120, L'd')).wstring()).c_str());
}

// The shell starts no program by a path of MAX_PATH units or more, which the
// tool's path is in a directory of 242 units or more: the tool starts there by
// the directory's short path, in the directory, and its answer is read and
// deleted. Wine 8 starts a program by a short path whose long form passes
// MAX_PATH only now and then (its process start seems to build the long form
// in a buffer of MAX_PATH units); where it does not, the call answers
// {"code": "-2"} and the length is skipped. The start by the short path
// itself is held in the core suite.
TEST(CallDirectory, TheToolStartsInADirectoryOfAnyLength) {
  WindowsWorkingDirectory base;
  // Wine 8 corrupts its own heap when it starts a program from a current
  // directory of 300 units, so the whole call goes no further than 250 here;
  // the path the start takes at 300 is held by the core suite's start record.
  for (const std::size_t length : {240u, 250u}) {
    SCOPED_TRACE(length);
    const fs::path directory = make_directory_of_length(base.path(), length);
    const fs::path reached = with_long_prefix(directory);
    ASSERT_TRUE(CopyFileW((binary_directory() / L"tekvo_probe_tool.exe").c_str(),
                          (reached / L"tekvo_exp_cmd.exe").c_str(), TRUE));
    std::ofstream(reached / L"probe_script.txt", std::ios::binary) << "write_hex " << hex_of("long directory\r\n");
    if (!SetCurrentDirectoryW(directory.c_str())) {
      std::printf("this Windows sets no current directory of %zu units\n", length);
      continue;
    }
    const std::string answer = take_answer(call_export("get_nsrjbxx_ukey", {"x"}));
    const std::string notices = take_notices();
    SetCurrentDirectoryW(base.path().c_str());
    wchar_t short_form[1024];
    const DWORD short_length = GetShortPathNameW(reached.c_str(), short_form, 1024);
    const std::wstring short_directory(short_form + 4, short_length - 4);
    if (answer == kCannotOpen && notices == kOpenFailedNotice && length + 18 >= MAX_PATH &&
        !fs::exists(reached / L"probe_record.txt")) {
      std::printf("this Windows did not start the program by the short path %ls\n", short_directory.c_str());
      remove_directory_of_length(base.path(), directory);
      continue;
    }
    EXPECT_EQ(answer, "long directory");
    EXPECT_EQ(notices, "");
    EXPECT_FALSE(fs::exists(reached / L"data" / L"temp.log"));
    std::ifstream record(reached / L"probe_record.txt");
    std::string key;
    std::string hex;
    while (record >> key >> hex && key != "current_directory") {}
    ASSERT_EQ(key, "current_directory");
    const std::u16string started = units_of_hex<char16_t>(hex);
    const std::wstring expected = length + 18 < MAX_PATH ? directory.wstring() : short_directory;
    EXPECT_EQ(std::wstring(started.begin(), started.end()), expected);
    record.close();
    remove_directory_of_length(base.path(), directory);
  }
}

}  // namespace
}  // namespace tekvo::test
