// A call works in the current directory as it found it when it began: a host
// that moves to another directory while a call runs (a file dialog on another
// thread does) neither loses the call's answer nor touches the other
// directory.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "read_file.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

TEST(CallDirectory, ACallKeepsItsDirectoryWhenTheHostMovesDuringIt) {
  WorkingDirectory first(u" first \u4E2D\u6587");
  first.install_probe();
  first.write_probe_script("delay_ms 1000\nwrite_hex " + hex_of("first's answer\r\n"));
  // A directory with a tool and a result file of its own, which the call must
  // leave as they are.
  WorkingDirectory second(u" second");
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
  WorkingDirectory base;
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

}  // namespace
}  // namespace tekvo::test
