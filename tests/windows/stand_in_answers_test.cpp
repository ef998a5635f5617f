// These tests script the stand-in tool's answers, through the real DLL, to
// show what the library makes of each kind of reply a tool can give.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "result_file_cases.h"
#include "tekvo_DLL.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

// ScriptedTool makes a fresh working directory holding the stand-in tool and
// an answers file.
class ScriptedTool : public testing::Test {
 protected:
  ScriptedTool() { directory_.install_stand_in(); }

  void script(const std::string& answers) const { directory_.write_answers_file(answers); }

  // Returns the answer of get_nsrjbxx, released as a host must release it.
  static std::string query() { return take_answer(get_nsrjbxx("91110000600037341L", "2026")); }

  WindowsWorkingDirectory directory_;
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
    EXPECT_FALSE(directory_.result_file_exists());
  }
}

TEST_F(ScriptedTool, TheCallWaitsOutTheToolsDelay) {
  script("get_nsrjbxx delay 1500\nget_nsrjbxx answer late\\r\\n\n");
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(query(), "late");
  EXPECT_GE(GetTickCount64() - start, 1500u);
}

}  // namespace
}  // namespace tekvo::test
