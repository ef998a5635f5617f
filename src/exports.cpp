// The ten exports, generated from the operation table so that every one has
// the same body: run_query over its own arguments.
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

#define TEKVO_DEFINE_EXPORT(name, count)                                   \
  extern "C" TEKVO_API char* TEKVO_CALL name(TEKVO_PARAMETERS_##count) {   \
    const char* const arguments[] = {TEKVO_ARGUMENTS_##count};             \
    static_assert(sizeof arguments / sizeof *arguments <= tekvo::kMaxArgumentCount); \
    return tekvo::run_query(#name, arguments, count);                      \
  }

TEKVO_QUERY_OPERATIONS(TEKVO_DEFINE_EXPORT)
