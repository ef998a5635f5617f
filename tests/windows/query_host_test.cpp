// tekvo_query.exe, the command-line host, against the stand-in tool.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "windows_test_support.h"

namespace tekvo::test {
namespace {

struct HostRun {
  unsigned long exit_code = 1000;
  std::string output;
  std::string errors;
};

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

HANDLE inheritable_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// Runs tekvo_query.exe with `arguments` (already quoted) in `directory`.
HostRun run_query_host(const WorkingDirectory& directory, const std::wstring& arguments) {
  const std::filesystem::path host = binary_directory() / L"tekvo_query.exe";
  std::wstring command_line = L"\"" + host.wstring() + L"\" " + arguments;
  const auto output_path = directory.path() / L"host_output.txt";
  const auto errors_path = directory.path() / L"host_errors.txt";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_file(output_path);
  startup.hStdError = inheritable_file(errors_path);
  PROCESS_INFORMATION process = {};
  HostRun run;
  if (CreateProcessW(host.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  run.output = read_whole(output_path);
  run.errors = read_whole(errors_path);
  return run;
}

TEST(QueryHost, AGoodCallPrintsTheToolsAnswer) {
  WorkingDirectory directory;
  directory.install_stand_in();
  // The host's own code page is 1252 here: the e-acute travels as one byte.
  const HostRun run = run_query_host(directory, L"get_nsrjbxx 91110000600037341L \"caf\u00E9 au lait\"");
  EXPECT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(run.output,
            "{\"operation\": \"get_nsrjbxx\", \"arguments\": [\"91110000600037341L\", \"caf\xC3\xA9 au lait\"]}\r\n");
  EXPECT_EQ(run.errors, "");
}

struct RefusedCall {
  const char* name;
  std::wstring arguments;
  std::string message;
};

class QueryHostRefuses : public testing::TestWithParam<RefusedCall> {};

TEST_P(QueryHostRefuses, WithAMessageAndWithoutCallingAnything) {
  const RefusedCall& c = GetParam();
  WorkingDirectory directory;
  directory.install_stand_in();
  const HostRun run = run_query_host(directory, c.arguments);
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(directory.path() / L"data")) << "the tool was started";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryHostRefuses,
    testing::Values(RefusedCall{"unknown_operation", L"get_nothing a b", "unknown operation"},
                    RefusedCall{"too_few_arguments", L"get_nsrzsxx a b c", "takes 4 arguments, 3 given"},
                    RefusedCall{"too_many_arguments", L"get_nsrjbxx_ukey a b", "takes 1 argument, 2 given"},
                    RefusedCall{"unrepresentable_character", L"get_nsrjbxx_ukey \u4E2D", "argument 1"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tekvo::test
