// Composes the tool parameters for arbitrary arguments and splits them again
// by the rules of CommandLineToArgvW and the C runtime (src/command_line.h):
// the operation word and every argument must come back unchanged, and nothing
// else may appear. The same arguments as UTF-16 must give the same
// parameters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "compose_cases.h"
#include "fuzz_inputs.h"
#include "platform/utf.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_compose: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tekvo::fuzz::ComposeInput input =
      tekvo::fuzz::decode_compose_input(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const char*> pointers;
  std::vector<std::u16string> expected{tekvo::utf8_to_utf16(input.operation_word)};
  for (const std::optional<std::string>& argument : input.arguments) {
    pointers.push_back(argument ? argument->c_str() : nullptr);
    expected.push_back(argument ? tekvo::utf8_to_utf16(*argument) : std::u16string());
  }

  const std::optional<std::u16string> parameters = tekvo::test::composed(input.operation_word, pointers);
  if (!parameters) fail("the parameters could not be built");
  const tekvo::test::WideArguments wide(pointers);
  if (tekvo::test::composed_wide(input.operation_word, wide.pointers()) != parameters) {
    fail("the parameters of the arguments as UTF-16 differ");
  }
  const std::optional<std::vector<std::u16string>> words = tekvo::test::split_line(*parameters);
  if (!words) fail("the parameters hold a quote sequence that runtimes split differently");
  if (*words != expected) fail("the words split from the parameters differ from the arguments");
  return 0;
}
