// The native tests and the fuzzers' seed corpus share these composition
// cases: an operation word, its arguments (null and low pointers included),
// and the tool parameters they give, composed from narrow arguments and from
// the same as UTF-16; and the parameters composed and split again by the
// runtimes' rules, which the tests hold the composing to.
#ifndef TEKVO_TESTS_COMPOSE_CASES_H
#define TEKVO_TESTS_COMPOSE_CASES_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "compose_tool_parameters.h"
#include "platform/utf.h"

namespace tekvo::test {

// The code page of the cases is UTF-8, so that they read the same on every
// system.
inline std::size_t utf8_utf16_length(const char* narrow, std::size_t bytes) noexcept {
  std::size_t units = 0;
  convert_utf8_to_utf16(std::string_view(narrow, bytes), [&](char16_t) { ++units; });
  return units;
}

inline std::size_t convert_utf8(const char* narrow, std::size_t bytes, char16_t* out, std::size_t room) noexcept {
  std::size_t units = 0;
  convert_utf8_to_utf16(std::string_view(narrow, bytes), [&](char16_t unit) {
    if (units + 1 < room) out[units++] = unit;
  });
  if (room > 0) out[units] = u'\0';
  return units;
}

inline constexpr CodePage kUtf8CodePage = {utf8_utf16_length, convert_utf8};

// Returns the tool parameters as a string, or nothing when they cannot be
// built within `most` units.
inline std::optional<std::u16string> composed(std::string_view operation_word,
                                              const std::vector<const char*>& arguments,
                                              std::size_t most = SIZE_MAX) {
  WideText parameters;
  if (compose_tool_parameters({operation_word, arguments.size(), arguments.data(), nullptr}, most, kUtf8CodePage,
                              parameters) != Composition::composed) {
    return std::nullopt;
  }
  return std::u16string(parameters.view());
}

// Returns the tool parameters for UTF-16 arguments as a string, or nothing
// when they cannot be built within `most` units.
inline std::optional<std::u16string> composed_wide(std::string_view operation_word,
                                                   const std::vector<const char16_t*>& arguments,
                                                   std::size_t most = SIZE_MAX) {
  WideText parameters;
  if (compose_tool_parameters({operation_word, arguments.size(), nullptr, arguments.data()}, most, kUtf8CodePage,
                              parameters) != Composition::composed) {
    return std::nullopt;
  }
  return std::u16string(parameters.view());
}

// WideArguments holds narrow arguments as UTF-16, as a host of the _w
// exports passes them: each readable one converted from UTF-8, a null or low
// pointer kept as the same pointer value.
class WideArguments {
 public:
  explicit WideArguments(const std::vector<const char*>& narrow) {
    for (const char* argument : narrow) {
      texts_.push_back(reinterpret_cast<std::uintptr_t>(argument) >= platform::kLowestReadableArgument
                           ? utf8_to_utf16(argument)
                           : std::u16string());
    }
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      const bool readable = reinterpret_cast<std::uintptr_t>(narrow[i]) >= platform::kLowestReadableArgument;
      pointers_.push_back(readable ? texts_[i].c_str() : reinterpret_cast<const char16_t*>(narrow[i]));
    }
  }
  WideArguments(const WideArguments&) = delete;
  WideArguments& operator=(const WideArguments&) = delete;
  const std::vector<const char16_t*>& pointers() const { return pointers_; }

 private:
  std::vector<std::u16string> texts_;
  std::vector<const char16_t*> pointers_;
};

// Returns the arguments of `line`, the part of a command line after the
// program name, as CommandLineToArgvW and the C runtime split it by the rules
// of command_line.h, or nothing for a line that runtimes split differently: a
// double quote right after the quote that ends a quoted part, or a quoted part
// that is never closed. write_argument never writes either.
inline std::optional<std::vector<std::u16string>> split_line(std::u16string_view line) {
  const auto is_blank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
  std::vector<std::u16string> arguments;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return arguments;
    std::u16string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i == line.size() || line[i] != u'"') {
        argument.append(backslashes, u'\\');
        if (i < line.size() && (quoted || !is_blank(line[i]))) argument += line[i++];
        continue;
      }
      argument.append(backslashes / 2, u'\\');
      ++i;
      if (backslashes % 2 == 1) {
        argument += u'"';
      } else if (quoted && i < line.size() && line[i] == u'"') {
        return std::nullopt;
      } else {
        quoted = !quoted;
      }
    }
    if (quoted) return std::nullopt;
    arguments.push_back(argument);
  }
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
