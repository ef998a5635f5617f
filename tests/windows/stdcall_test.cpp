// These tests call the stdcall twins as a host that can call only stdcall
// functions meets them: each must remove its own arguments, also when called
// from a stack that is only 4-byte aligned, as some hosts leave it, and answer
// as its C export.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "operation_call.h"
#include "query_operations.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

template <typename Operation>
std::string twin_name(const Operation& operation) {
  return std::string(operation.name) + "_stdcall";
}

class StdcallTwins : public testing::Test {
 protected:
  StdcallTwins() { directory_.install_stand_in(); }
  WorkingDirectory directory_;
};

// Expects the twin of each of `operations` to answer as its C export does,
// with `arguments`, and the answer to name `query_of` the operation.
template <typename Operation, std::size_t count, typename Unit, typename QueryOf>
void expect_twins_answer_as_their_exports(const Operation (&operations)[count], const Unit* const* arguments,
                                          QueryOf query_of) {
  for (const Operation& operation : operations) {
    void* const twin = export_address(twin_name(operation).c_str());
    ASSERT_NE(twin, nullptr) << twin_name(operation);
    const std::string expected =
        take_answer(call_operation(operation, export_address(operation.name), arguments, operation.argument_count));
    EXPECT_NE(expected.find(query_of(operation)), std::string::npos) << expected;
#if defined(__i386__) || defined(_M_IX86)
    // The arguments are pushed by hand as the pointers they are.
    const char* pushed[4] = {};
    for (std::size_t i = 0; i < operation.argument_count; ++i) pushed[i] = reinterpret_cast<const char*>(arguments[i]);
    char* answer = nullptr;
    EXPECT_EQ(argument_bytes_removed_by_callee(twin, pushed, operation.argument_count, &answer),
              static_cast<std::intptr_t>(4 * operation.argument_count))
        << twin_name(operation) << " does not remove its " << operation.argument_count << " arguments";
    EXPECT_EQ(take_answer(answer), expected) << twin_name(operation);
#else
    // With one calling convention, the twin is the same code.
    EXPECT_EQ(twin, export_address(operation.name)) << twin_name(operation);
    EXPECT_EQ(take_answer(call_operation(operation, twin, arguments, operation.argument_count)), expected);
#endif
  }
}

TEST_F(StdcallTwins, EachAnswersAsItsCExport) {
  const char* const arguments[] = {"91110000600037341L", "a b", "q\"uote\\", "\xE9"};
  expect_twins_answer_as_their_exports(kQueryOperations, arguments,
                                       [](const QueryOperation& operation) { return operation.name; });
  EXPECT_FALSE(directory_.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

// The twins of the wide exports, which hand the tool their query's name.
TEST_F(StdcallTwins, EachWideOneAnswersAsItsCExport) {
  const wchar_t* const arguments[] = {L"91110000600037341L", L"a b", L"q\"uote\\", L"\u4E2D\u20AC"};
  expect_twins_answer_as_their_exports(kWideQueryOperations, arguments,
                                       [](const WideQueryOperation& operation) { return operation.query; });
  EXPECT_FALSE(directory_.result_file_exists());
  EXPECT_EQ(take_notices(), "");
}

TEST_F(StdcallTwins, TheWaitLimitsTwinSetsTheSameLimit) {
  using SetWaitLimit = unsigned long(__cdecl*)(unsigned long);
  using SetWaitLimitStdcall = unsigned long(__stdcall*)(unsigned long);
  const auto cdecl_export = reinterpret_cast<SetWaitLimit>(export_address("tekvo_set_wait_limit"));
  const auto twin = reinterpret_cast<SetWaitLimitStdcall>(export_address("tekvo_set_wait_limit_stdcall"));
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin(1234), 0u);
  EXPECT_EQ(cdecl_export(0), 1234u);
#if defined(__i386__) || defined(_M_IX86)
  const char* limit = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(777));
  char* returned = nullptr;
  EXPECT_EQ(argument_bytes_removed_by_callee(reinterpret_cast<void*>(twin), &limit, 1, &returned), 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(returned), 0u);
  EXPECT_EQ(cdecl_export(0), 777u);
#endif
}

}  // namespace
}  // namespace tekvo::test
