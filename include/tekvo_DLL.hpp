/*
 * tekvo_DLL.hpp declares the ten query operations of tekvo_DLL.dll for C++
 * hosts, returning std::string. It is header-only, over tekvo_DLL.h; link the
 * host with an import library of the DLL as for the C header.
 *
 *     std::string answer = tekvo::get_nsrjbxx("91110000600037341L", "2026");
 *
 * Each function takes the export's arguments as they are (narrow strings in
 * the calling thread's ANSI code page, null allowed as an empty argument),
 * copies the answer's bytes up to its NUL, which are its text in that code
 * page as a narrow std::string holds it (so no separate bytes form is
 * needed), and releases the DLL's block with
 * HeapFree(GetProcessHeap(), 0, p), also when the copy throws std::bad_alloc.
 * Everything else tekvo_DLL.h says holds: a call blocks until the tool has
 * ended, calls in one working directory are served one after the other, and
 * the priority changes stay.
 *
 * The <name>_w functions take UTF-16 arguments (const wchar_t*, null allowed
 * as an empty argument), which reach the tool with no code page in between:
 *
 *     std::string answer = tekvo::get_nsrjbxx_w(L"91110000600037341L", L"\u4E2D\u6587");
 *
 * Use them for text the host holds as UTF-16 (std::wstring, the W functions
 * of Windows); the narrow ones for text already in the calling thread's ANSI
 * code page. The answer is the same std::string of the tool's bytes.
 *
 * tekvo::set_wait_limit(ms) bounds how long the calls that begin after it wait
 * (see below); tekvo::last_cause() says why the calling thread's last call
 * answered as it did.
 *
 * Call them qualified (tekvo::get_nsrjbxx): with `using namespace tekvo;` a
 * plain get_nsrjbxx would be ambiguous with the C export of the same name.
 */
#ifndef TEKVO_DLL_HPP
#define TEKVO_DLL_HPP

/* windows.h is included lean and without its min and max macros, which
 * break std::min and std::max in the host; the two macros are taken back
 * unless the host had defined them. A host that needs the rest of windows.h
 * includes it before this header. */
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#  define TEKVO_DLL_HPP_DEFINED_LEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#  define TEKVO_DLL_HPP_DEFINED_NOMINMAX
#endif
#include <windows.h>
#ifdef TEKVO_DLL_HPP_DEFINED_LEAN
#  undef WIN32_LEAN_AND_MEAN
#  undef TEKVO_DLL_HPP_DEFINED_LEAN
#endif
#ifdef TEKVO_DLL_HPP_DEFINED_NOMINMAX
#  undef NOMINMAX
#  undef TEKVO_DLL_HPP_DEFINED_NOMINMAX
#endif

#include <memory>
#include <string>

#include "tekvo_DLL.h"

namespace tekvo {

namespace detail {

// ProcessHeapDeleter releases a block of the DLL as the DLL's header says:
// with HeapFree on the process's default heap.
struct ProcessHeapDeleter {
  void operator()(char* block) const noexcept { HeapFree(GetProcessHeap(), 0, block); }
};

// Owns the block from the moment the export returns, so that no path out of
// the copy can leave it behind, and returns a copy of its text. The block is
// not checked for null, since the DLL never returns null.
inline std::string take_answer(char* block) {
  const std::unique_ptr<char, ProcessHeapDeleter> answer(block);
  return std::string(answer.get());
}

}  // namespace detail

inline std::string get_nsrjbxx(const char* a1, const char* a2) {
  return detail::take_answer(::get_nsrjbxx(a1, a2));
}
inline std::string get_nsrzsxx(const char* a1, const char* a2, const char* a3, const char* a4) {
  return detail::take_answer(::get_nsrzsxx(a1, a2, a3, a4));
}
inline std::string get_zzsnssbbxx(const char* a1, const char* a2, const char* a3, const char* a4) {
  return detail::take_answer(::get_zzsnssbbxx(a1, a2, a3, a4));
}
inline std::string get_fplyxx(const char* a1, const char* a2, const char* a3, const char* a4) {
  return detail::take_answer(::get_fplyxx(a1, a2, a3, a4));
}
inline std::string get_fpjcxx(const char* a1, const char* a2, const char* a3, const char* a4) {
  return detail::take_answer(::get_fpjcxx(a1, a2, a3, a4));
}
inline std::string get_nsrjbxx_ukey(const char* a1) {
  return detail::take_answer(::get_nsrjbxx_ukey(a1));
}
inline std::string get_nsrzsxx_ukey(const char* a1, const char* a2, const char* a3) {
  return detail::take_answer(::get_nsrzsxx_ukey(a1, a2, a3));
}
inline std::string get_zzsnssbbxx_ukey(const char* a1, const char* a2, const char* a3) {
  return detail::take_answer(::get_zzsnssbbxx_ukey(a1, a2, a3));
}
inline std::string get_fplyxx_ukey(const char* a1, const char* a2, const char* a3) {
  return detail::take_answer(::get_fplyxx_ukey(a1, a2, a3));
}
inline std::string get_fpjcxx_ukey(const char* a1, const char* a2, const char* a3) {
  return detail::take_answer(::get_fpjcxx_ukey(a1, a2, a3));
}

inline std::string get_nsrjbxx_w(const wchar_t* a1, const wchar_t* a2) {
  return detail::take_answer(::get_nsrjbxx_w(a1, a2));
}
inline std::string get_nsrzsxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  return detail::take_answer(::get_nsrzsxx_w(a1, a2, a3, a4));
}
inline std::string get_zzsnssbbxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  return detail::take_answer(::get_zzsnssbbxx_w(a1, a2, a3, a4));
}
inline std::string get_fplyxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  return detail::take_answer(::get_fplyxx_w(a1, a2, a3, a4));
}
inline std::string get_fpjcxx_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  return detail::take_answer(::get_fpjcxx_w(a1, a2, a3, a4));
}
inline std::string get_nsrjbxx_ukey_w(const wchar_t* a1) {
  return detail::take_answer(::get_nsrjbxx_ukey_w(a1));
}
inline std::string get_nsrzsxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3) {
  return detail::take_answer(::get_nsrzsxx_ukey_w(a1, a2, a3));
}
inline std::string get_zzsnssbbxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3) {
  return detail::take_answer(::get_zzsnssbbxx_ukey_w(a1, a2, a3));
}
inline std::string get_fplyxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3) {
  return detail::take_answer(::get_fplyxx_ukey_w(a1, a2, a3));
}
inline std::string get_fpjcxx_ukey_w(const wchar_t* a1, const wchar_t* a2, const wchar_t* a3) {
  return detail::take_answer(::get_fpjcxx_ukey_w(a1, a2, a3));
}

// Sets the longest a call waits, in milliseconds, for the whole process and
// for the calls that begin after it, and returns the limit that was in force.
// 0 means no limit, the default. With a limit, a call that does not get its
// turn in its working directory, or whose tool does not end, within the limit
// answers {"code": "-4"}; a tool that did not end in time is ended.
inline unsigned long set_wait_limit(unsigned long milliseconds) noexcept {
  return ::tekvo_set_wait_limit(milliseconds);
}

// Returns why the calling thread's last call answered as it did, as one line
// of JSON in ASCII, such as
//   {"status": "-2", "cause": "tool_missing", "system_error": 2, "directory": "C:\\ERP", "elapsed_ms": 3}
// (tekvo_last_cause in tekvo_DLL.h names its fields and causes). Call it on
// the thread that made the call, right after it.
inline std::string last_cause() { return detail::take_answer(::tekvo_last_cause()); }

}  // namespace tekvo

#endif /* TEKVO_DLL_HPP */
