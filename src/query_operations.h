// This table lists every export of tekvo_DLL.dll, one row each, with the
// ordinal it has for good: hosts import by ordinal, so no row's ordinal ever
// changes, and a new export takes the next free one (the rows need not stand
// in the order of their ordinals). A row is one of:
//   QUERY(ordinal, name, argument count): a query, exported with the C calling
//     convention; its name is also the operation word handed to the tool.
//   FUNCTION(ordinal, name, argument count): a function written by hand in
//     src/exports.cpp, exported with the C calling convention.
//   STDCALL_TWIN(ordinal, name, argument count, export): the stdcall twin of
//     the export of another row, for the hosts that can call nothing else.
//   WIDE_QUERY(ordinal, name, argument count, query): the query of another row
//     with UTF-16 arguments (wchar_t on Windows, the only system that has
//     these exports), exported with the C calling convention; it hands the
//     tool that query's name, so the tool cannot tell the two apart.
// It drives the exports, the command-line host and the tests; CMake reads it
// (cmake/export-table.cmake) for the .def file and the binding checks.
#ifndef TEKVO_QUERY_OPERATIONS_H
#define TEKVO_QUERY_OPERATIONS_H

#include <cstddef>

#define TEKVO_EXPORTS(QUERY, FUNCTION, STDCALL_TWIN, WIDE_QUERY)               \
  QUERY(5, get_nsrjbxx, 2)                                                   \
  QUERY(7, get_nsrzsxx, 4)                                                   \
  QUERY(9, get_zzsnssbbxx, 4)                                                \
  QUERY(3, get_fplyxx, 4)                                                    \
  QUERY(1, get_fpjcxx, 4)                                                    \
  QUERY(6, get_nsrjbxx_ukey, 1)                                              \
  QUERY(8, get_nsrzsxx_ukey, 3)                                              \
  QUERY(10, get_zzsnssbbxx_ukey, 3)                                          \
  QUERY(4, get_fplyxx_ukey, 3)                                               \
  QUERY(2, get_fpjcxx_ukey, 3)                                               \
  STDCALL_TWIN(15, get_nsrjbxx_stdcall, 2, get_nsrjbxx)                      \
  STDCALL_TWIN(17, get_nsrzsxx_stdcall, 4, get_nsrzsxx)                      \
  STDCALL_TWIN(19, get_zzsnssbbxx_stdcall, 4, get_zzsnssbbxx)                \
  STDCALL_TWIN(13, get_fplyxx_stdcall, 4, get_fplyxx)                        \
  STDCALL_TWIN(11, get_fpjcxx_stdcall, 4, get_fpjcxx)                        \
  STDCALL_TWIN(16, get_nsrjbxx_ukey_stdcall, 1, get_nsrjbxx_ukey)            \
  STDCALL_TWIN(18, get_nsrzsxx_ukey_stdcall, 3, get_nsrzsxx_ukey)            \
  STDCALL_TWIN(20, get_zzsnssbbxx_ukey_stdcall, 3, get_zzsnssbbxx_ukey)      \
  STDCALL_TWIN(14, get_fplyxx_ukey_stdcall, 3, get_fplyxx_ukey)              \
  STDCALL_TWIN(12, get_fpjcxx_ukey_stdcall, 3, get_fpjcxx_ukey)              \
  FUNCTION(21, tekvo_set_wait_limit, 1)                                      \
  STDCALL_TWIN(22, tekvo_set_wait_limit_stdcall, 1, tekvo_set_wait_limit)    \
  FUNCTION(23, tekvo_last_cause, 0)                                          \
  STDCALL_TWIN(24, tekvo_last_cause_stdcall, 0, tekvo_last_cause)            \
  WIDE_QUERY(25, get_fpjcxx_w, 4, get_fpjcxx)                                \
  WIDE_QUERY(26, get_fpjcxx_ukey_w, 3, get_fpjcxx_ukey)                      \
  WIDE_QUERY(27, get_fplyxx_w, 4, get_fplyxx)                                \
  WIDE_QUERY(28, get_fplyxx_ukey_w, 3, get_fplyxx_ukey)                      \
  WIDE_QUERY(29, get_nsrjbxx_w, 2, get_nsrjbxx)                              \
  WIDE_QUERY(30, get_nsrjbxx_ukey_w, 1, get_nsrjbxx_ukey)                    \
  WIDE_QUERY(31, get_nsrzsxx_w, 4, get_nsrzsxx)                              \
  WIDE_QUERY(32, get_nsrzsxx_ukey_w, 3, get_nsrzsxx_ukey)                    \
  WIDE_QUERY(33, get_zzsnssbbxx_w, 4, get_zzsnssbbxx)                        \
  WIDE_QUERY(34, get_zzsnssbbxx_ukey_w, 3, get_zzsnssbbxx_ukey)              \
  STDCALL_TWIN(35, get_fpjcxx_w_stdcall, 4, get_fpjcxx_w)                    \
  STDCALL_TWIN(36, get_fpjcxx_ukey_w_stdcall, 3, get_fpjcxx_ukey_w)          \
  STDCALL_TWIN(37, get_fplyxx_w_stdcall, 4, get_fplyxx_w)                    \
  STDCALL_TWIN(38, get_fplyxx_ukey_w_stdcall, 3, get_fplyxx_ukey_w)          \
  STDCALL_TWIN(39, get_nsrjbxx_w_stdcall, 2, get_nsrjbxx_w)                  \
  STDCALL_TWIN(40, get_nsrjbxx_ukey_w_stdcall, 1, get_nsrjbxx_ukey_w)        \
  STDCALL_TWIN(41, get_nsrzsxx_w_stdcall, 4, get_nsrzsxx_w)                  \
  STDCALL_TWIN(42, get_nsrzsxx_ukey_w_stdcall, 3, get_nsrzsxx_ukey_w)        \
  STDCALL_TWIN(43, get_zzsnssbbxx_w_stdcall, 4, get_zzsnssbbxx_w)            \
  STDCALL_TWIN(44, get_zzsnssbbxx_ukey_w_stdcall, 3, get_zzsnssbbxx_ukey_w)

// Stands for the rows an expansion of the table leaves out.
#define TEKVO_NO_ROW(...)

namespace tekvo {

// A QueryOperation is a query of the table: its name and its number of
// arguments, in the order of the table.
struct QueryOperation {
  const char* name;
  std::size_t argument_count;
};

#define TEKVO_QUERY_OPERATION_ROW(ordinal, name, count) {#name, count},
inline constexpr QueryOperation kQueryOperations[] = {
    TEKVO_EXPORTS(TEKVO_QUERY_OPERATION_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW)};
#undef TEKVO_QUERY_OPERATION_ROW

// A WideQueryOperation is a wide query of the table: its name, the query
// whose operation word it hands the tool, and its number of arguments.
struct WideQueryOperation {
  const char* name;
  const char* query;
  std::size_t argument_count;
};

#define TEKVO_WIDE_QUERY_OPERATION_ROW(ordinal, name, count, query) {#name, #query, count},
inline constexpr WideQueryOperation kWideQueryOperations[] = {
    TEKVO_EXPORTS(TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_NO_ROW, TEKVO_WIDE_QUERY_OPERATION_ROW)};
#undef TEKVO_WIDE_QUERY_OPERATION_ROW

inline constexpr std::size_t kMaxArgumentCount = 4;

}  // namespace tekvo

#endif
