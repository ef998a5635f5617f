// These tests run the C++ wrapper tekvo_DLL.hpp through the real DLL and the
// stand-in tool: every operation of the table by its wrapper, narrow and wide
// (a missing one, or one with another argument count, does not compile), the
// answer's bytes as the tool wrote them, the wait limit, and the block
// released both when the copy succeeds and when it throws.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "query_operations.h"
#include "tekvo_DLL.hpp"
#include "windows_test_support.h"

namespace {

// While set, the host's own allocations of at least this size fail, as they
// would in a host short of memory; the DLL allocates from its own runtime.
constexpr std::size_t kFailingAllocationSize = 1024 * 1024;
bool large_allocations_fail = false;

}  // namespace

void* operator new(std::size_t size) {
  if (large_allocations_fail && size >= kFailingAllocationSize) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace tekvo::test {
namespace {

template <typename Wrapper, typename Unit, std::size_t... I>
std::string call_wrapper(Wrapper wrapper, const Unit* const* arguments, std::index_sequence<I...>) {
  static_assert(std::is_same_v<decltype(wrapper(arguments[I]...)), std::string>);
  return wrapper(arguments[I]...);
}

// A WrapperRow calls the wrapper of a query, or of a wide query, which hands
// the tool its query's name.
template <typename Unit>
struct WrapperRow {
  const char* name;
  const char* query;
  std::size_t argument_count;
  std::string (*call)(const Unit* const* arguments);
};

#define TEKVO_WRAPPER_ROW(ordinal, name, count)                                        \
  {#name, #name, count, [](const char* const* arguments) {                            \
     return call_wrapper(&tekvo::name, arguments, std::make_index_sequence<count>{}); \
   }},
const WrapperRow<char> kWrappers[] = {TEKVO_EXPORTS(TEKVO_WRAPPER_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW)};
#undef TEKVO_WRAPPER_ROW
#define TEKVO_WIDE_WRAPPER_ROW(ordinal, name, count, query)                            \
  {#name, #query, count, [](const wchar_t* const* arguments) {                        \
     return call_wrapper(&tekvo::name, arguments, std::make_index_sequence<count>{}); \
   }},
const WrapperRow<wchar_t> kWideWrappers[] = {
    TEKVO_EXPORTS(TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_WIDE_WRAPPER_ROW)};
#undef TEKVO_WIDE_WRAPPER_ROW

class CppBinding : public testing::Test {
 protected:
  CppBinding() { directory_.install_stand_in(); }
  WindowsWorkingDirectory directory_;
};

// Expects each wrapper of `rows` to give the stand-in's echo of its query's
// name and `arguments`, whose second is null: the tool gets an empty argument
// in its place.
template <typename Unit, std::size_t count>
void expect_every_operation_answers(const WindowsWorkingDirectory& directory, const WrapperRow<Unit> (&rows)[count],
                                    const Unit* const* arguments) {
  const char* const echoed[] = {"\"91110000600037341L\"", "\"\"", "\"2026\"", "\"12\""};
  for (const WrapperRow<Unit>& row : rows) {
    SCOPED_TRACE(row.name);
    std::string expected = std::string("{\"operation\": \"") + row.query + "\", \"arguments\": [";
    for (std::size_t i = 0; i < row.argument_count; ++i) expected += (i > 0 ? ", " : "") + std::string(echoed[i]);
    EXPECT_EQ(row.call(arguments), expected + "]}");
    EXPECT_FALSE(directory.result_file_exists());
  }
}

TEST_F(CppBinding, EveryOperationGivesTheToolsAnswer) {
  const char* const arguments[] = {"91110000600037341L", nullptr, "2026", "12"};
  expect_every_operation_answers(directory_, kWrappers, arguments);
  const wchar_t* const wide_arguments[] = {L"91110000600037341L", nullptr, L"2026", L"12"};
  expect_every_operation_answers(directory_, kWideWrappers, wide_arguments);
}

TEST_F(CppBinding, TheAnswerKeepsItsBytesUpToItsNul) {
  struct Case {
    const char* name;
    const char* answers;
    std::string expected;
  };
  const Case cases[] = {
      {"GbkBytesAsWritten", "get_nsrjbxx answer {\"mc\": \"\\xCE\\xC4\\xBC\\xFE\"}\\r\\n\n",
       "{\"mc\": \"\xCE\xC4\xBC\xFE\"}"},
      {"NulEndsTheText", "get_nsrjbxx answer ab\\0cd\\r\\n\n", "ab"},
      {"StatusTextInPlaceOfAnAnswer", "get_nsrjbxx answer\n", "{\"code\": \"-3\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    directory_.write_answers_file(c.answers);
    EXPECT_EQ(tekvo::get_nsrjbxx("91110000600037341L", "2026"), c.expected);
  }
}

// A narrow std::string is the answer's text in the calling thread's ANSI code
// page as it is: the wrapper converts nothing, whatever the thread's locale.
TEST_F(CppBinding, TheAnswerIsTheThreadsAnsiTextInEveryLocale) {
  const LCID previous = GetThreadLocale();
  for (const LCID locale : {MAKELCID(0x0804, SORT_DEFAULT), MAKELCID(0x0409, SORT_DEFAULT)}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(SetThreadLocale(locale));
    directory_.write_answers_file("get_nsrjbxx_ukey answer \\xC4\\xE3\\xBA\\xC3\\r\\n\n");
    EXPECT_EQ(tekvo::get_nsrjbxx_ukey("91110000600037341L"), "\xC4\xE3\xBA\xC3");
  }
  SetThreadLocale(previous);
}

// The limit returns the one it replaces, and a call whose tool runs past it
// answers {"code": "-4"} long before the tool would have ended.
TEST_F(CppBinding, TheWaitLimitEndsACallWhoseToolRunsPastIt) {
  static_assert(std::is_same_v<decltype(tekvo::set_wait_limit(0UL)), unsigned long>);
  EXPECT_EQ(tekvo::set_wait_limit(300), 0UL) << "a limit was in force before";
  directory_.write_answers_file("get_nsrjbxx delay 5000\n");
  const ULONGLONG start = GetTickCount64();
  const std::string answer = tekvo::get_nsrjbxx("91110000600037341L", "2026");
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_EQ(tekvo::set_wait_limit(0), 300UL);
  EXPECT_EQ(answer, R"({"code": "-4"})");
  EXPECT_LT(elapsed, 4000U);
  EXPECT_FALSE(directory_.result_file_exists());
}

// Keeps the cause that the thread it runs on sees.
DWORD WINAPI read_last_cause(void* cause) {
  *static_cast<std::string*>(cause) = tekvo::last_cause();
  return 0;
}

// Each thread sees the cause of its own last call: an answer here, and none
// on a thread that has made no call, whatever this thread did.
TEST_F(CppBinding, TheLastCauseIsTheCallingThreadsOwn) {
  ASSERT_EQ(tekvo::get_nsrjbxx_ukey("91110000600037341L").rfind("{\"operation\"", 0), 0U);
  EXPECT_EQ(tekvo::last_cause().rfind(R"({"status": "answer", "cause": "answer", )", 0), 0U) << tekvo::last_cause();
  std::string other_thread;
  const HANDLE thread = CreateThread(nullptr, 0, read_last_cause, &other_thread, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(other_thread, R"({"status": "none", "cause": "none"})");
}

// The answers are 4 MiB, each a block of its own, so that one lost per call
// would add 4 MiB to the private bytes.
constexpr std::size_t kLargeAnswerSize = 4 * 1024 * 1024;
constexpr int kLargeAnswerCalls = 6;

class LargeAnswers : public CppBinding {
 protected:
  LargeAnswers() {
    directory_.write_answers_file("get_nsrjbxx_ukey answer " + std::string(kLargeAnswerSize, 'x') + "\\r\\n\n");
    EXPECT_EQ(tekvo::get_nsrjbxx_ukey("warm-up").size(), kLargeAnswerSize);
    private_bytes_before_ = private_bytes();
  }

  void expect_no_block_lost() const {
    const long long growth = private_bytes() - private_bytes_before_;
    EXPECT_LT(growth, static_cast<long long>(kLargeAnswerSize)) << "private bytes grew by " << growth;
  }

  long long private_bytes_before_ = 0;
};

TEST_F(LargeAnswers, TheBlockIsReleasedAfterTheCopy) {
  for (int call = 0; call < kLargeAnswerCalls; ++call)
    EXPECT_EQ(tekvo::get_nsrjbxx_ukey("copied").size(), kLargeAnswerSize);
  expect_no_block_lost();
}

TEST_F(LargeAnswers, TheBlockIsReleasedWhenTheCopyThrows) {
#if defined(__clang__)
  // Built by clang 14 and lld over GCC's libstdc++, an exception thrown by
  // operator new does not unwind out of libstdc++'s string construction: the
  // process ends in std::terminate. The GCC builds take this path.
  GTEST_SKIP() << "no unwinding through libstdc++'s string construction in this toolchain";
#else
  large_allocations_fail = true;
  for (int call = 0; call < kLargeAnswerCalls; ++call)
    EXPECT_THROW(tekvo::get_nsrjbxx_ukey("failed"), std::bad_alloc);
  large_allocations_fail = false;
  expect_no_block_lost();
#endif
}

}  // namespace
}  // namespace tekvo::test
