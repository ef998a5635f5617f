#include "endurance.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "operation_call.h"
#include "query_operations.h"
#include "windows_test_support.h"

namespace tekvo::test {
namespace {

// These argument shapes exercise the quoting; null stands for an absent one.
// Each call numbers its arguments, so that no answer could pass for another.
const char* const kShapes[] = {"plain", "with blank", "quo\"te", "trailing\\", "", nullptr, "tab\there", "a\\\"b c\\\\"};
constexpr std::size_t kShapeCount = sizeof kShapes / sizeof *kShapes;

// Returns the stand-in's JSON string for `text` (its escaping, restated for
// the few characters the shapes use).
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

// The index of one TlsAlloc says nothing (the lowest free one is handed out):
// these are counted by taking every free slot, then giving them back.
long count_free_tls_slots() {
  std::vector<DWORD> taken;
  for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) taken.push_back(slot);
  for (const DWORD slot : taken) TlsFree(slot);
  return static_cast<long>(taken.size());
}

}  // namespace

bool call_and_check_echo(int call, void* (*find_export)(const char* name)) {
  const QueryOperation& operation = kQueryOperations[static_cast<std::size_t>(call) % std::size(kQueryOperations)];
  std::string texts[kMaxArgumentCount];
  const char* arguments[kMaxArgumentCount] = {};
  std::string expected = std::string("{\"operation\": \"") + operation.name + "\", \"arguments\": [";
  for (std::size_t i = 0; i < operation.argument_count; ++i) {
    const char* shape = kShapes[(static_cast<std::size_t>(call) + i * 3) % kShapeCount];
    if (shape != nullptr) {
      // The number goes in front, so that trailing backslashes stay trailing,
      // and the empty shape stays empty.
      if (*shape != '\0') texts[i] = std::to_string(call) + shape;
      arguments[i] = texts[i].c_str();
    }
    if (i > 0) expected += ", ";
    expected += json_string(texts[i]);
  }
  expected += "]}";

  void* const address = find_export(operation.name);
  if (address == nullptr) {
    std::printf("call %d: no export %s\n", call, operation.name);
    return false;
  }
  char* answer = call_operation(operation, address, arguments, operation.argument_count);
  const bool ok = answer != nullptr && expected == answer;
  if (!ok) {
    std::printf("call %d (%s): expected %s, got %s\n", call, operation.name, expected.c_str(),
                answer != nullptr ? answer : "(null)");
  }
  if (answer != nullptr) HeapFree(GetProcessHeap(), 0, answer);
  return ok;
}

ProcessUsage measure_process() {
  ProcessUsage usage;
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  usage.handles = handles != 0 ? static_cast<long>(handles) : count_open_handles();
  usage.private_bytes = private_bytes();
  usage.free_tls_slots = count_free_tls_slots();
  return usage;
}

bool usage_within(const ProcessUsage& after_warm_up, const ProcessUsage& at_end, const UsageBounds& bounds) {
  const long handle_change = at_end.handles - after_warm_up.handles;
  const long long private_change = at_end.private_bytes - after_warm_up.private_bytes;
  const long slots_taken = after_warm_up.free_tls_slots - at_end.free_tls_slots;
  std::printf("handles after warm-up %ld, at end %ld (change %ld, bound +-%ld)\n", after_warm_up.handles,
              at_end.handles, handle_change, bounds.handles);
  std::printf("private bytes after warm-up %lld, at end %lld (change %lld, bound +%lld)\n",
              after_warm_up.private_bytes, at_end.private_bytes, private_change, bounds.private_bytes);
  std::printf("free TLS slots after warm-up %ld, at end %ld (taken %ld, bound %ld)\n", after_warm_up.free_tls_slots,
              at_end.free_tls_slots, slots_taken, bounds.tls_slots);
  const bool measured = after_warm_up.handles > 0 && after_warm_up.private_bytes > 0 && after_warm_up.free_tls_slots > 0;
  if (!measured) std::printf("the handles, the private bytes or the TLS slots could not be measured\n");
  return measured && handle_change <= bounds.handles && handle_change >= -bounds.handles &&
         private_change <= bounds.private_bytes && slots_taken <= bounds.tls_slots;
}

}  // namespace tekvo::test
