// The native tests and the fuzzers' seed corpus share these composition
// cases: an operation word, its arguments (null and low pointers included),
// and the tool parameters they give; and the parameters composed and split
// again.
#ifndef TEKVO_TESTS_COMPOSE_CASES_H
#define TEKVO_TESTS_COMPOSE_CASES_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "compose_tool_parameters.h"

namespace tekvo::test {

// Returns the tool parameters as a string, or nothing when they cannot be
// built within `most` units.
inline std::optional<std::u16string> composed(std::string_view operation_word,
                                              const std::vector<const char*>& arguments,
                                              std::size_t most = SIZE_MAX) {
  WideText parameters;
  if (!compose_tool_parameters(operation_word, arguments.data(), arguments.size(), most, parameters)) {
    return std::nullopt;
  }
  return std::u16string(parameters.view());
}

// Returns the arguments of a command line as split_arguments splits it, or
// nothing when runtimes would split it differently.
inline std::optional<std::vector<std::u16string>> split_line(std::u16string_view line) {
  std::u16string out(line.size() + 1, u'\0');
  const std::size_t count = split_arguments(line, out.data());
  if (count == kUnclearLine) return std::nullopt;
  std::vector<std::u16string> arguments;
  const char16_t* argument = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    arguments.emplace_back(argument);
    argument += arguments.back().size() + 1;
  }
  return arguments;
}

inline const char* low_pointer() { return reinterpret_cast<const char*>(std::uintptr_t{0xFFFF}); }

struct CompositionCase {
  const char* name;
  const char* operation;
  std::vector<const char*> arguments;
  std::u16string parameters;
};

inline std::vector<CompositionCase> composition_cases() {
  return {
      {"one_argument", "get_nsrjbxx_ukey", {"91110000"}, u"get_nsrjbxx_ukey 91110000"},
      {"in_order", "get_nsrjbxx", {"a", "b"}, u"get_nsrjbxx a b"},
      {"empty_keeps_its_place", "get_fplyxx_ukey", {"a", "", "c"}, u"get_fplyxx_ukey a \"\" c"},
      {"null_keeps_its_place", "get_fplyxx_ukey", {nullptr, "b", nullptr}, u"get_fplyxx_ukey \"\" b \"\""},
      {"low_pointer_is_empty", "get_nsrjbxx_ukey", {low_pointer()}, u"get_nsrjbxx_ukey \"\""},
      {"blank", "op", {"a b"}, u"op \"a b\""},
      {"tab", "op", {"a\tb"}, u"op \"a\tb\""},
      {"line_feed", "op", {"a\nb"}, u"op \"a\nb\""},
      {"vertical_tab", "op", {"a\vb"}, u"op \"a\vb\""},
      {"carriage_return_needs_no_quotes", "op", {"a\rb"}, u"op a\rb"},
      {"quote", "op", {"a\"b"}, u"op \"a\\\"b\""},
      {"only_a_quote", "op", {"\""}, u"op \"\\\"\""},
      {"backslash_alone_unchanged", "op", {"a\\b"}, u"op a\\b"},
      {"trailing_backslashes_unquoted", "op", {"ab\\\\"}, u"op ab\\\\"},
      {"backslash_before_quote", "op", {"a\\\"b"}, u"op \"a\\\\\\\"b\""},
      {"two_backslashes_before_quote", "op", {"a\\\\\"b"}, u"op \"a\\\\\\\\\\\"b\""},
      {"backslashes_before_closing_quote", "op", {"a b\\\\"}, u"op \"a b\\\\\\\\\""},
      {"backslashes_inside_quoted_unchanged", "op", {"a\\ b"}, u"op \"a\\ b\""},
      {"utf8_narrow_text", "op", {"\xE4\xB8\xAD"}, u"op \u4E2D"},
  };
}

inline void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

}  // namespace tekvo::test

#endif
