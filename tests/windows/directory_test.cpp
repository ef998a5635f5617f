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
#include <iterator>
#include <string>
#include <thread>

#include "windows_test_support.h"

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  EXPECT_EQ(bytes_of(second.path() / L"data" / L"temp.log"), "left in second\r\n");
  EXPECT_FALSE(fs::exists(second.path() / L"probe_record.txt")) << "the tool of the other directory was started";
  EXPECT_EQ(take_notices(), "");
}

}  // namespace
}  // namespace tekvo::test
