// Composes the tool parameters for arbitrary arguments and splits them again
// by the documented rules of CommandLineToArgvW: the operation word and every
// argument must come back unchanged, and nothing else may appear.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "compose_cases.h"
#include "fuzz_inputs.h"
#include "utf.h"

namespace {

// The words of a command line (after the program name), as CommandLineToArgvW
// documents them:
//  - blanks and tabs outside quotes separate words, any number of them;
//  - 2n backslashes before a quote give n backslashes, and the quote toggles
//    quoting; 2n+1 backslashes before a quote give n backslashes and a
//    literal quote;
//  - backslashes not before a quote are literal.
// Runtimes differ on a quote that follows a closing quote inside a quoted
// word; our quoting never writes that, so it is refused here (nullopt).
std::optional<std::vector<std::u16string>> split_words(const std::u16string& line) {
  std::vector<std::u16string> words;
  std::size_t i = 0;
  const std::size_t n = line.size();
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (true) {
    while (i < n && blank(line[i])) ++i;
    if (i == n) return words;
    std::u16string word;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t run = 0;
        while (i < n && line[i] == u'\\') ++run, ++i;
        if (i < n && line[i] == u'"') {
          word.append(run / 2, u'\\');
          if (run % 2 == 1) {
            word += u'"';
            ++i;
          }
        } else {
          word.append(run, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < n && line[i + 1] == u'"') return std::nullopt;
        quoted = !quoted;
        ++i;
        continue;
      }
      word += line[i++];
    }
    if (quoted) return std::nullopt;  // an unclosed quote: never written by us
    words.push_back(std::move(word));
  }
}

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
  const std::optional<std::vector<std::u16string>> words = split_words(*parameters);
  if (!words) fail("the parameters hold a quote sequence that runtimes split differently");
  if (*words != expected) fail("the words split from the parameters differ from the arguments");
  return 0;
}
