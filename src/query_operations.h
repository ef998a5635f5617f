// This table lists the ten query operations: each export's name, which is
// also the operation word handed to the tool, and its number of arguments. It
// drives the exports, the command-line host and the tests; the .def file gives
// the ordinals in alphabetical order of the names.
#ifndef TEKVO_QUERY_OPERATIONS_H
#define TEKVO_QUERY_OPERATIONS_H

#include <cstddef>

#define TEKVO_QUERY_OPERATIONS(X) \
  X(get_nsrjbxx, 2)               \
  X(get_nsrzsxx, 4)               \
  X(get_zzsnssbbxx, 4)            \
  X(get_fplyxx, 4)                \
  X(get_fpjcxx, 4)                \
  X(get_nsrjbxx_ukey, 1)          \
  X(get_nsrzsxx_ukey, 3)          \
  X(get_zzsnssbbxx_ukey, 3)       \
  X(get_fplyxx_ukey, 3)           \
  X(get_fpjcxx_ukey, 3)

namespace tekvo {

struct QueryOperation {
  const char* name;
  std::size_t argument_count;
};

#define TEKVO_QUERY_OPERATION_ROW(name, count) {#name, count},
inline constexpr QueryOperation kQueryOperations[] = {TEKVO_QUERY_OPERATIONS(TEKVO_QUERY_OPERATION_ROW)};
#undef TEKVO_QUERY_OPERATION_ROW

inline constexpr std::size_t kMaxArgumentCount = 4;

}  // namespace tekvo

#endif
