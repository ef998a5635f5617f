// The long run: 5,000 consecutive calls through the real DLL, cycling through
// all ten exports against the stand-in tool. Every answer must be the tool's
// exact echo, and after a warm-up the process's handle count and private
// bytes must stay flat: a handle or a block lost per call would show here.
// A plain program: it prints what failed and returns non-zero.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "query_operations.h"
#include "tekvo_DLL.h"
#include "windows_test_support.h"

namespace {

constexpr int kCalls = 5000;
constexpr int kWarmUpCalls = 50;
// The bounds: the handle count may drift by a few through lazily created
// objects of the system's own. Private bytes may grow a little by heap
// fragmentation, but an answer block (about 100 bytes) lost per call would add
// about half a MiB over the run; under Wine the change measures 0.
constexpr long kHandleDrift = 5;
constexpr long long kPrivateBytesGrowth = 256 * 1024;

using Arguments = const char* const*;
char* invoke(char*(TEKVO_CALL* f)(const char*), Arguments a) { return f(a[0]); }
char* invoke(char*(TEKVO_CALL* f)(const char*, const char*), Arguments a) { return f(a[0], a[1]); }
char* invoke(char*(TEKVO_CALL* f)(const char*, const char*, const char*), Arguments a) { return f(a[0], a[1], a[2]); }
char* invoke(char*(TEKVO_CALL* f)(const char*, const char*, const char*, const char*), Arguments a) {
  return f(a[0], a[1], a[2], a[3]);
}

struct Export {
  const char* name;
  std::size_t argument_count;
  char* (*call)(Arguments);
};

#define TEKVO_EXPORT_ROW(name, count) {#name, count, [](Arguments a) { return invoke(&name, a); }},
const Export kExports[] = {TEKVO_QUERY_OPERATIONS(TEKVO_EXPORT_ROW)};
#undef TEKVO_EXPORT_ROW

// Argument shapes that exercise the quoting; null stands for an absent one.
// Each call numbers its arguments, so that no answer could pass for another.
const char* const kShapes[] = {"plain", "with blank", "quo\"te", "trailing\\", "", nullptr, "tab\there", "a\\\"b c\\\\"};
constexpr std::size_t kShapeCount = sizeof kShapes / sizeof *kShapes;

// The stand-in's JSON string for `text` (its escaping, restated for the few
// characters the shapes use).
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

struct Usage {
  long handles = 0;
  long long private_bytes = 0;
};

// Wine 8 answers GetProcessHandleCount with 0; a live process always holds
// handles, so a 0 means "not reported", and this counts them the long way.
long count_open_handles() {
  long count = 0;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

Usage measure() {
  Usage usage;
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  usage.handles = handles != 0 ? static_cast<long>(handles) : count_open_handles();
  usage.private_bytes = tekvo::test::private_bytes();
  return usage;
}

// One call: export `call % 10`, arguments shaped and numbered by the call.
bool run_call(int call) {
  const Export& e = kExports[call % (sizeof kExports / sizeof *kExports)];
  std::string texts[tekvo::kMaxArgumentCount];
  const char* arguments[tekvo::kMaxArgumentCount] = {};
  std::string expected = std::string("{\"operation\": \"") + e.name + "\", \"arguments\": [";
  for (std::size_t i = 0; i < e.argument_count; ++i) {
    const char* shape = kShapes[(static_cast<std::size_t>(call) + i * 3) % kShapeCount];
    if (shape != nullptr) {
      // Numbered in front, so that trailing backslashes stay trailing and the
      // empty shape stays empty.
      if (*shape != '\0') texts[i] = std::to_string(call) + shape;
      arguments[i] = texts[i].c_str();
    }
    if (i > 0) expected += ", ";
    expected += json_string(texts[i]);
  }
  expected += "]}";

  char* answer = e.call(arguments);
  const bool ok = answer != nullptr && expected == answer;
  if (!ok) std::printf("call %d (%s): expected %s, got %s\n", call, e.name, expected.c_str(), answer ? answer : "(null)");
  if (answer != nullptr) HeapFree(GetProcessHeap(), 0, answer);
  return ok;
}

}  // namespace

int main() {
  // Usage is measured inside the scope; the directory goes with it.
  Usage after_warm_up;
  Usage at_end;
  int failures = 0;
  double seconds = 0;
  {
    const tekvo::test::WorkingDirectory directory;
    directory.install_stand_in();
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < kCalls && failures < 10; ++call) {
      if (call == kWarmUpCalls) after_warm_up = measure();
      if (!run_call(call)) ++failures;
    }
    at_end = measure();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  const long handle_change = at_end.handles - after_warm_up.handles;
  const long long private_change = at_end.private_bytes - after_warm_up.private_bytes;
  std::printf("%d calls in %.1f s (%.1f ms each), %d wrong answers\n", kCalls, seconds, seconds * 1000 / kCalls,
              failures);
  std::printf("handles after warm-up %ld, at end %ld (change %ld, bound +-%ld)\n", after_warm_up.handles,
              at_end.handles, handle_change, kHandleDrift);
  std::printf("private bytes after warm-up %lld, at end %lld (change %lld, bound +%lld)\n",
              after_warm_up.private_bytes, at_end.private_bytes, private_change, kPrivateBytesGrowth);
  const bool measured = after_warm_up.handles > 0 && after_warm_up.private_bytes > 0;
  const bool flat = handle_change <= kHandleDrift && handle_change >= -kHandleDrift &&
                    private_change <= kPrivateBytesGrowth;
  if (!measured) std::printf("the handle count or the private bytes could not be measured\n");
  return failures == 0 && measured && flat ? 0 : 1;
}
