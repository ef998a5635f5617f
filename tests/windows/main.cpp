// The Windows test program tests the real DLL, loaded by a real host, under
// Wine. Run as `--child SCENARIO` it is a fresh host process for one scenario.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "windows_test_support.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return tekvo::test::run_child_scenario(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  // The tests start without a wait limit, whatever the environment that
  // started them held; the children they start inherit the environment.
  SetEnvironmentVariableW(L"TEKVO_DLL_WAIT_LIMIT", nullptr);
  tekvo::test::load_library_capturing_notices();
  return RUN_ALL_TESTS();
}
