// These functions call an operation's export, and the wait limit's, as a host
// makes the call, for the command-line host and the Windows tests, which find
// the export's address themselves.
#ifndef TEKVO_TOOLS_COMMON_OPERATION_CALL_H
#define TEKVO_TOOLS_COMMON_OPERATION_CALL_H

#include <cstddef>

#include "query_operations.h"

namespace tekvo {

// Calls the export of `operation` (a QueryOperation, or a WideQueryOperation
// with wchar_t arguments) at `address` with the `count` arguments at
// `arguments`. Returns the export's block, or null when `count` is not the
// operation's argument count (nothing is called then).
template <typename Operation, typename Unit>
char* call_operation(const Operation& operation, void* address, const Unit* const* arguments, std::size_t count) {
  if (count != operation.argument_count) return nullptr;
  using Text = const Unit*;
  const Text* const a = arguments;
  switch (count) {
    case 1: return reinterpret_cast<char*(__cdecl*)(Text)>(address)(a[0]);
    case 2: return reinterpret_cast<char*(__cdecl*)(Text, Text)>(address)(a[0], a[1]);
    case 3: return reinterpret_cast<char*(__cdecl*)(Text, Text, Text)>(address)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<char*(__cdecl*)(Text, Text, Text, Text)>(address)(a[0], a[1], a[2], a[3]);
    default: return nullptr;
  }
}

inline constexpr char kSetWaitLimitExport[] = "tekvo_set_wait_limit";

// Calls tekvo_set_wait_limit at `address`; returns the limit that was in force.
inline unsigned long call_set_wait_limit(void* address, unsigned long milliseconds) {
  return reinterpret_cast<unsigned long(__cdecl*)(unsigned long)>(address)(milliseconds);
}

inline constexpr char kLastCauseExport[] = "tekvo_last_cause";

// Calls tekvo_last_cause at `address`; returns its block.
inline char* call_last_cause(void* address) { return reinterpret_cast<char*(__cdecl*)()>(address)(); }

}  // namespace tekvo

#endif
