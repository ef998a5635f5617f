// The exports are generated from the operation table so that every one has
// the same body, run_query over its own arguments. Each query is exported
// under its own name with the C calling convention, and its twin
// <name>_stdcall serves the hosts that can call only stdcall functions (VBA,
// VB6, PowerBuilder, 易语言).
#include "tekvo_DLL.h"

#include "query_operations.h"
#include "run_query.h"

#define TEKVO_PARAMETERS_1 const char* a1
#define TEKVO_PARAMETERS_2 TEKVO_PARAMETERS_1, const char* a2
#define TEKVO_PARAMETERS_3 TEKVO_PARAMETERS_2, const char* a3
#define TEKVO_PARAMETERS_4 TEKVO_PARAMETERS_3, const char* a4
#define TEKVO_ARGUMENTS_1 a1
#define TEKVO_ARGUMENTS_2 TEKVO_ARGUMENTS_1, a2
#define TEKVO_ARGUMENTS_3 TEKVO_ARGUMENTS_2, a3
#define TEKVO_ARGUMENTS_4 TEKVO_ARGUMENTS_3, a4

#define TEKVO_EXPORT_BODY(name, count)                                                  \
  {                                                                                     \
    const char* const arguments[] = {TEKVO_ARGUMENTS_##count};                          \
    static_assert(sizeof arguments / sizeof *arguments <= tekvo::kMaxArgumentCount);    \
    return tekvo::run_query(#name, arguments, count);                                   \
  }

// Only 32-bit x86 has a stdcall calling convention of its own: there each
// twin is a function of its own; elsewhere the .def gives each export the
// twin's name as a second name of the same code.
#if defined(__i386__) || defined(_M_IX86)
#define TEKVO_DEFINE_TWIN(name, count)                                                  \
  extern "C" TEKVO_API char* TEKVO_STDCALL name##_stdcall(TEKVO_PARAMETERS_##count) /* NOLINT(bugprone-macro-parentheses): a definition */ \
      TEKVO_EXPORT_BODY(name, count)
#else
#define TEKVO_DEFINE_TWIN(name, count)
#endif

#define TEKVO_DEFINE_EXPORTS(name, count)                                               \
  extern "C" TEKVO_API char* TEKVO_CALL name(TEKVO_PARAMETERS_##count) /* NOLINT(bugprone-macro-parentheses): a definition */ \
      TEKVO_EXPORT_BODY(name, count)                                                    \
  TEKVO_DEFINE_TWIN(name, count)

TEKVO_QUERY_OPERATIONS(TEKVO_DEFINE_EXPORTS)

extern "C" TEKVO_API unsigned long TEKVO_CALL tekvo_set_wait_limit(unsigned long milliseconds) {
  return tekvo::set_wait_limit(milliseconds);
}
#if defined(__i386__) || defined(_M_IX86)
extern "C" TEKVO_API unsigned long TEKVO_STDCALL tekvo_set_wait_limit_stdcall(unsigned long milliseconds) {
  return tekvo::set_wait_limit(milliseconds);
}
#endif
