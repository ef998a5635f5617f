// The long run makes 5,000 consecutive calls through the real DLL, cycling
// through all ten exports, each with an argument list drawn at random (from a
// fixed seed) and weighted towards the characters that quoting is about: blanks,
// tabs, line ends, quotes and backslashes. The probe is the tool. Every list
// must arrive whole, under CommandLineToArgvW and under the C runtime's argv
// parsing, with the probe's answer returned; and after a warm-up the process's
// handle count, private bytes and free TLS slots must stay flat: a handle or a
// block lost per call would show here. It is a plain program: it prints what
// failed and returns non-zero.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "endurance.h"
#include "operation_call.h"
#include "query_operations.h"
#include "windows_test_support.h"

namespace {

using tekvo::test::hex_of;

constexpr int kCalls = 5000;
constexpr int kWarmUpCalls = 50;
// The handle count may drift by a few through lazily created objects of the
// system's own. Private bytes may grow a little by heap fragmentation, but an
// answer block (about 100 bytes) lost per call would add about half a MiB over
// the run; under Wine the change measures 0.
constexpr long kHandleDrift = 5;
constexpr long long kPrivateBytesGrowth = 256 * 1024;
constexpr char kAnswer[] = "delivered";

// Returns `count` texts of up to 11 bytes each, half of their bytes drawn from
// the characters that quoting is about and half from every byte but NUL.
std::vector<std::string> random_texts(std::mt19937& random, std::size_t count) {
  const std::string special = " \t\n\v\"\\";
  std::vector<std::string> texts(count);
  for (std::string& text : texts) {
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i)
      text += random() % 2 == 0 ? special[random() % special.size()] : static_cast<char>(1 + random() % 255);
  }
  return texts;
}

// Compares one split of the command line with the words the call handed on.
bool split_matches(const std::vector<std::u16string>& split, const std::vector<std::u16string>& words) {
  return split.size() == words.size() + 1 && std::equal(words.begin(), words.end(), split.begin() + 1);
}

// Makes call `call` with a random list and checks what the probe received and
// what the call returned; prints what differs.
bool call_and_check_arrival(int call, std::mt19937& random, const tekvo::test::WindowsWorkingDirectory& directory) {
  const tekvo::QueryOperation& operation =
      tekvo::kQueryOperations[static_cast<std::size_t>(call) % std::size(tekvo::kQueryOperations)];
  const std::vector<std::string> texts = random_texts(random, operation.argument_count);
  std::vector<const char*> arguments;
  std::vector<std::u16string> words = {std::u16string(operation.name, operation.name + std::strlen(operation.name))};
  for (const std::string& text : texts) {
    arguments.push_back(text.c_str());
    words.push_back(tekvo::test::thread_code_page_text(text.c_str()));
  }
  char* const answer = tekvo::call_operation(operation, tekvo::test::export_address(operation.name), arguments.data(),
                                             arguments.size());
  const std::string answer_text = answer != nullptr ? answer : "(null)";
  if (answer != nullptr) HeapFree(GetProcessHeap(), 0, answer);
  const tekvo::test::ProbeRecord record = directory.take_probe_record();
  const char* fault = nullptr;
  if (answer_text != kAnswer) fault = "the answer was not the tool's";
  else if (!record.present) fault = "the tool did not start";
  else if (!split_matches(record.shell_arguments, words)) fault = "the shell's split differs";
  else if (!split_matches(record.crt_arguments, words)) fault = "the C runtime's split differs";
  if (fault == nullptr) return true;
  std::printf("call %d (%s): %s; answer %s, arguments", call, operation.name, fault, answer_text.c_str());
  for (const std::string& text : texts) std::printf(" %s", text.empty() ? "(empty)" : hex_of(text).c_str());
  std::printf("\n");
  return false;
}

}  // namespace

int main() {
  using tekvo::test::ProcessUsage;
  // Usage is measured inside the scope; the directory goes with it.
  ProcessUsage after_warm_up;
  ProcessUsage at_end;
  int failures = 0;
  double seconds = 0;
  tekvo::test::load_library(GetStdHandle(STD_OUTPUT_HANDLE));
  {
    const tekvo::test::WindowsWorkingDirectory directory;
    directory.install_probe();
    directory.write_probe_script("write_hex " + hex_of(std::string(kAnswer) + "\r\n"));
    std::mt19937 random(20261222);
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < kCalls && failures < 10; ++call) {
      if (call == kWarmUpCalls) after_warm_up = tekvo::test::measure_process();
      if (!call_and_check_arrival(call, random, directory)) ++failures;
    }
    at_end = tekvo::test::measure_process();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::printf("%d calls in %.1f s (%.1f ms each), %d wrong\n", kCalls, seconds, seconds * 1000 / kCalls, failures);
  const bool flat = tekvo::test::usage_within(after_warm_up, at_end, {kHandleDrift, kPrivateBytesGrowth, 0});
  return failures == 0 && flat ? 0 : 1;
}
