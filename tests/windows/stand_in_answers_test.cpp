// Scripted answers of the stand-in tool, through the real DLL: what the
// library makes of each kind of reply a tool can give.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tekvo_DLL.h"

namespace {

namespace fs = std::filesystem;

const char kCannotOpen[] = "{\"code\": \"-2\"}";
const char kNoAnswer[] = "{\"code\": \"-3\"}";

fs::path program_directory() {
  wchar_t path[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, size)).parent_path();
}

// A fresh working directory holding the stand-in tool and an answers file.
class ScriptedTool : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    directory_ = fs::temp_directory_path() /
                 ("tekvo-answers-" + std::to_string(GetCurrentProcessId()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    fs::copy_file(program_directory() / "tekvo_exp_cmd.exe", directory_ / "tekvo_exp_cmd.exe");
    fs::current_path(directory_);
  }

  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  static void script(const std::string& answers) {
    std::ofstream("tekvo_exp_cmd.answers", std::ios::binary) << answers;
  }

  // The answer of get_nsrjbxx, released as a host must.
  static std::string query() {
    char* answer = get_nsrjbxx("91110000600037341L", "2026");
    std::string text = answer;
    HeapFree(GetProcessHeap(), 0, answer);
    return text;
  }

  fs::path previous_;
  fs::path directory_;
};

struct ScriptCase {
  const char* name;
  const char* answers;
  std::string expected;
};

const ScriptCase kScriptCases[] = {
    {"LastLineBeforeTheFirstEmptyLine", "get_nsrjbxx answer {\"n\": 1}\\r\\n{\"n\": 2}\\r\\n\\r\\n{\"n\": 3}\\r\\n\n",
     "{\"n\": 2}"},
    {"EmptyFirstLineGivesNoAnswer", "get_nsrjbxx answer \\r\\n{\"n\": 1}\\r\\n\n", kNoAnswer},
    {"EmptyFileGivesNoAnswer", "get_nsrjbxx answer\n", kNoAnswer},
    {"NulEndsTheTextTheHostSees", "get_nsrjbxx answer ab\\0cd\\r\\n\n", "ab"},
    {"CtrlZEndsTheData", "get_nsrjbxx answer first\\r\\nsec\\x1Aond\\r\\n\n", "sec"},
    {"LoneCrStaysInTheLine", "get_nsrjbxx answer a\\rb\\r\\n\n", "a\rb"},
    {"NoFileGivesCannotOpen", "get_nsrjbxx no-file\n", kCannotOpen},
    {"FaultyAnswersFileGivesCannotOpen", "get_nsrjbxx answer ok\\r\\n\nget_nsrjbxx exit 300\n", kCannotOpen},
    {"ExitCodeIsIgnored", "* exit 255\nget_nsrjbxx answer done\\r\\n\n", "done"},
    {"OtherOperationsStillEcho", "get_nsrjbxx_ukey no-file\n",
     "{\"operation\": \"get_nsrjbxx\", \"arguments\": [\"91110000600037341L\", \"2026\"]}"},
};

TEST_F(ScriptedTool, EachScriptGivesItsAnswer) {
  for (const ScriptCase& c : kScriptCases) {
    SCOPED_TRACE(c.name);
    script(c.answers);
    EXPECT_EQ(query(), c.expected);
    EXPECT_FALSE(fs::exists("data/temp.log"));
  }
}

TEST_F(ScriptedTool, TheCallWaitsOutTheToolsDelay) {
  script("get_nsrjbxx delay 1500\nget_nsrjbxx answer late\\r\\n\n");
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(query(), "late");
  EXPECT_GE(GetTickCount64() - start, 1500u);
}

}  // namespace
