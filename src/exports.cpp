// The exports are generated from the export table. Each query has the same
// body, run_query over its own arguments with its name as the operation word;
// a wide query hands run_query its UTF-16 arguments with its narrow query's
// name; the twin <name>_stdcall of either serves the hosts that can call only
// stdcall functions (VBA, VB6, PowerBuilder, 易语言). A twin takes the
// parameters of the export it stands for, as tekvo_DLL.h declares them, and
// calls it.
#include "tekvo_DLL.h"

#include <cstddef>

#include "call_record.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "query_operations.h"
#include "run_query.h"
#include "wait_limit.h"

namespace {

template <std::size_t index, typename... Types>
struct NthType;
template <typename First, typename... Rest>
struct NthType<0, First, Rest...> {
  using Type = First;
};
template <std::size_t index, typename First, typename... Rest>
struct NthType<index, First, Rest...> : NthType<index - 1, Rest...> {};

// Signature takes the type of an export apart, so that its twin can declare
// the same result and parameters and a row's argument count can be held
// against the header's declaration.
template <typename Function>
struct Signature;
template <typename ResultType, typename... Parameters>
struct Signature<ResultType(Parameters...)> {
  using Result = ResultType;
  static constexpr std::size_t kParameterCount = sizeof...(Parameters);
  template <std::size_t index>
  using Parameter = typename NthType<index, Parameters...>::Type;
};

}  // namespace

#define TEKVO_PARAMETERS_1 const char* a1
#define TEKVO_PARAMETERS_2 TEKVO_PARAMETERS_1, const char* a2
#define TEKVO_PARAMETERS_3 TEKVO_PARAMETERS_2, const char* a3
#define TEKVO_PARAMETERS_4 TEKVO_PARAMETERS_3, const char* a4
#define TEKVO_ARGUMENTS_0
#define TEKVO_ARGUMENTS_1 a1
#define TEKVO_ARGUMENTS_2 TEKVO_ARGUMENTS_1, a2
#define TEKVO_ARGUMENTS_3 TEKVO_ARGUMENTS_2, a3
#define TEKVO_ARGUMENTS_4 TEKVO_ARGUMENTS_3, a4

#define TEKVO_DEFINE_QUERY(ordinal, name, count)                                                                   \
  extern "C" TEKVO_API char* TEKVO_CALL name(TEKVO_PARAMETERS_##count) { /* NOLINT(bugprone-macro-parentheses) */ \
    const char* const arguments[] = {TEKVO_ARGUMENTS_##count};                                                     \
    static_assert(sizeof arguments / sizeof *arguments <= tekvo::kMaxArgumentCount);                               \
    return tekvo::run_query({#name, count, arguments, nullptr});                                                   \
  }

// Only Windows has the wide queries: its wchar_t is the UTF-16 unit they
// take, as char16_t is.
#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t), "a wchar_t is a UTF-16 unit");
#define TEKVO_WIDE_PARAMETERS_1 const wchar_t* a1
#define TEKVO_WIDE_PARAMETERS_2 TEKVO_WIDE_PARAMETERS_1, const wchar_t* a2
#define TEKVO_WIDE_PARAMETERS_3 TEKVO_WIDE_PARAMETERS_2, const wchar_t* a3
#define TEKVO_WIDE_PARAMETERS_4 TEKVO_WIDE_PARAMETERS_3, const wchar_t* a4
#define TEKVO_UTF16(argument) reinterpret_cast<const char16_t*>(argument)
#define TEKVO_WIDE_ARGUMENTS_1 TEKVO_UTF16(a1)
#define TEKVO_WIDE_ARGUMENTS_2 TEKVO_WIDE_ARGUMENTS_1, TEKVO_UTF16(a2)
#define TEKVO_WIDE_ARGUMENTS_3 TEKVO_WIDE_ARGUMENTS_2, TEKVO_UTF16(a3)
#define TEKVO_WIDE_ARGUMENTS_4 TEKVO_WIDE_ARGUMENTS_3, TEKVO_UTF16(a4)
#define TEKVO_DEFINE_WIDE_QUERY(ordinal, name, count, query)                                                      \
  extern "C" TEKVO_API char* TEKVO_CALL name(TEKVO_WIDE_PARAMETERS_##count) { /* NOLINT(bugprone-macro-parentheses) */ \
    const char16_t* const arguments[] = {TEKVO_WIDE_ARGUMENTS_##count};                                            \
    static_assert(sizeof arguments / sizeof *arguments <= tekvo::kMaxArgumentCount);                               \
    return tekvo::run_query({#query, count, nullptr, arguments});                                                  \
  }
#else
#define TEKVO_DEFINE_WIDE_QUERY TEKVO_NO_ROW
#endif

#define TEKVO_EXPECT_ARGUMENT_COUNT(name, count) \
  static_assert(Signature<decltype(name)>::kParameterCount == (count), #name " takes another number of arguments");

#define TEKVO_CHECK_FUNCTION(ordinal, name, count) TEKVO_EXPECT_ARGUMENT_COUNT(name, count)

// Only 32-bit x86 has a stdcall calling convention of its own: there each
// twin is a function of its own; elsewhere the .def gives the twin's name to
// the code of its export as a second name.
#if defined(__i386__) || defined(_M_IX86)
#define TEKVO_TWIN_PARAMETERS_0(export_name)
#define TEKVO_TWIN_PARAMETERS_1(export_name) Signature<decltype(export_name)>::Parameter<0> a1
#define TEKVO_TWIN_PARAMETERS_2(export_name) \
  TEKVO_TWIN_PARAMETERS_1(export_name), Signature<decltype(export_name)>::Parameter<1> a2
#define TEKVO_TWIN_PARAMETERS_3(export_name) \
  TEKVO_TWIN_PARAMETERS_2(export_name), Signature<decltype(export_name)>::Parameter<2> a3
#define TEKVO_TWIN_PARAMETERS_4(export_name) \
  TEKVO_TWIN_PARAMETERS_3(export_name), Signature<decltype(export_name)>::Parameter<3> a4
#define TEKVO_DEFINE_TWIN(ordinal, name, count, export_name)                                          \
  TEKVO_EXPECT_ARGUMENT_COUNT(export_name, count)                                                    \
  extern "C" TEKVO_API Signature<decltype(export_name)>::Result TEKVO_STDCALL name(                  \
      TEKVO_TWIN_PARAMETERS_##count(export_name)) { /* NOLINT(bugprone-macro-parentheses) */         \
    return export_name(TEKVO_ARGUMENTS_##count); /* NOLINT(bugprone-macro-parentheses): a call */    \
  }
#elif defined(_WIN32)
#define TEKVO_DEFINE_TWIN(ordinal, name, count, export_name) \
  TEKVO_EXPECT_ARGUMENT_COUNT(export_name, count) TEKVO_EXPECT_ARGUMENT_COUNT(name, count)
#else
// A native build has no twins, and no wide queries for a twin to name; the
// Windows builds hold the twins to the header.
#define TEKVO_DEFINE_TWIN TEKVO_NO_ROW
#endif

TEKVO_EXPORTS(TEKVO_DEFINE_QUERY, TEKVO_CHECK_FUNCTION, TEKVO_DEFINE_TWIN, TEKVO_DEFINE_WIDE_QUERY)

extern "C" TEKVO_API unsigned long TEKVO_CALL tekvo_set_wait_limit(unsigned long milliseconds) {
  return tekvo::set_wait_limit(milliseconds);
}

extern "C" TEKVO_API char* TEKVO_CALL tekvo_last_cause(void) {
  tekvo::CallRecord record;
  tekvo::recall_call(tekvo::platform::current_thread_id(), record);
  char line[tekvo::kCauseLineRoom];
  const std::size_t size = tekvo::write_cause_line(record, line);
  return tekvo::make_answer_block({line, size});
}
