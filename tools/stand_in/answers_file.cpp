/*
 * Turns the text of an answers file into directives by operation word, and those into a reply.
 * Parser goes line by line, and its helpers cut words off the front of one string_view, so each
 * step sees what the last one left. The first fault ends the parse and drops the directives read
 * before it. reply_for then merges an operation's own directives with those for '*'.
 */
#include "answers_file.h"

#include <algorithm>
#include <utility>

#include "query_operations.h"

namespace tekvo::stand_in {
namespace {

// The fault text for delay spells this number out, so the two must change together.
constexpr std::uint32_t kMaxDelayMs = 600000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Leaves the blank after the word in `rest`, and returns an empty word when `rest` starts with
// one, so callers skip blanks first.
std::string_view take_word(std::string_view& rest) {
  const auto end = std::find_if(rest.begin(), rest.end(), is_blank);
  const std::string_view word(rest.data(), static_cast<std::size_t>(end - rest.begin()));
  rest.remove_prefix(word.size());
  return word;
}

void skip_blanks(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
}

bool is_operation_word(std::string_view word) {
  if (word == "*") return true;
  return std::any_of(std::begin(kQueryOperations), std::end(kQueryOperations),
                     [&](const QueryOperation& operation) { return word == operation.name; });
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the bytes that BYTES stands for, or nothing with a fault.
std::optional<std::string> unescape(std::string_view text, std::string& fault) {
  // This looks at the raw text, so a final \x20 passes: its last character is '0'.
  if (!text.empty() && is_blank(text.back())) {
    fault = "a blank ends the answer; write it as \\x20";
    return std::nullopt;
  }
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // Steps onto the escaped character; the end is reached here when the backslash was the last
    // one.
    if (++i == text.size()) {
      fault = "a lone backslash ends the answer; write it as \\\\";
      return std::nullopt;
    }
    switch (text[i]) {
      case 'r': bytes += '\r'; break;
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case 'x': {
        // Each index is checked before it is read, so an escape cut short, such as \x4, gives -1
        // and the fault below.
        const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          fault = "\\x needs two hex digits";
          return std::nullopt;
        }
        // For \x4A this is 4 * 16 + 10 = 74, the byte 'J'.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        fault = std::string("unknown escape \\") + text[i] + " (known: \\r \\n \\t \\0 \\\\ \\xHH)";
        return std::nullopt;
    }
  }
  return bytes;
}

// Reads a decimal number from 0 to `max`, alone on the rest of the line.
std::optional<std::uint32_t> parse_number(std::string_view rest, std::uint32_t max) {
  skip_blanks(rest);
  const std::string_view digits = take_word(rest);
  skip_blanks(rest);
  // Nine digits make at most 999999999, which fits 32 bits, so the loop below cannot overflow.
  // Leading zeros count towards the nine.
  if (digits.empty() || !rest.empty() || digits.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

class Parser {
 public:
  ParsedAnswers run(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // A last line without LF runs to the end of the text; `start` then passes the size and the
      // loop ends.
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      // The CR must go before parsing, or it would become part of an answer's bytes.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_number_;
      if (!parse_directive(line)) {
        ParsedAnswers failed;
        failed.line = line_number_;
        failed.fault = std::move(fault_);
        return failed;
      }
      start = end + 1;
    }
    ParsedAnswers parsed;
    parsed.answers = std::move(answers_);
    return parsed;
  }

 private:
  // Callers return its false directly. The text must not be empty, because ok() takes an empty
  // fault for success.
  bool fail(std::string fault) {
    fault_ = std::move(fault);
    return false;
  }

  // Notes the line of the first directive of `kind` for `operation`; returns
  // false on a second one.
  bool first_of_kind(std::string_view operation, const char* kind) {
    // An operation word holds no blank, so a key such as "* delay" is unambiguous. try_emplace
    // keeps the first line number, which the fault text names.
    const auto [it, inserted] = first_lines_.try_emplace(std::string(operation) + ' ' + kind, line_number_);
    if (inserted) return true;
    return fail(std::string("a second ") + kind + " for " + std::string(operation) + " (the first is on line " +
                std::to_string(it->second) + ")");
  }

  // Parses the directive on one line into answers_; returns false, with the
  // fault, when the line is not one.
  bool parse_directive(std::string_view rest) {
    if (rest.empty() || rest.front() == '#' || std::all_of(rest.begin(), rest.end(), is_blank)) return true;
    // Lines of blanks alone were skipped above, so this refuses only indented text.
    if (is_blank(rest.front())) return fail("a line starts with an operation word, not a blank");
    const std::string_view operation = take_word(rest);
    skip_blanks(rest);
    const std::string_view name = take_word(rest);
    if (!is_operation_word(operation)) {
      return fail("unknown operation word \"" + std::string(operation) + "\" (one of the ten, or *)");
    }
    AnswerDirectives& directives = answers_.by_operation[std::string(operation)];
    if (name == "answer") {
      // answer and no-file share one kind, so a word can have one or the other, not both.
      if (!first_of_kind(operation, "answer or no-file")) return false;
      skip_blanks(rest);
      // unescape writes its text straight into fault_, so the failure below returns without
      // fail().
      std::optional<std::string> bytes = unescape(rest, fault_);
      if (!bytes) return false;
      directives.result_file = std::move(bytes);
      return true;
    }
    if (name == "no-file") {
      skip_blanks(rest);
      if (!rest.empty()) return fail("no-file takes no value");
      if (!first_of_kind(operation, "answer or no-file")) return false;
      // The outer optional is set and the inner one is empty. Assigning std::nullopt would clear
      // the outer one and read as no directive at all.
      directives.result_file = std::optional<std::string>();
      return true;
    }
    if (name == "delay") {
      const std::optional<std::uint32_t> ms = parse_number(rest, kMaxDelayMs);
      if (!ms) return fail("delay needs a whole number of milliseconds from 0 to 600000");
      if (!first_of_kind(operation, "delay")) return false;
      directives.delay_ms = *ms;
      return true;
    }
    if (name == "exit") {
      const std::optional<std::uint32_t> code = parse_number(rest, 255);
      if (!code) return fail("exit needs an exit code from 0 to 255");
      if (!first_of_kind(operation, "exit")) return false;
      // The bound of 255 above keeps this cast from losing bits.
      directives.exit_code = static_cast<std::uint8_t>(*code);
      return true;
    }
    if (name.empty()) return fail("a directive (answer, no-file, delay or exit) must follow the operation word");
    return fail("unknown directive \"" + std::string(name) + "\" (answer, no-file, delay or exit)");
  }

  AnswersFile answers_;
  std::map<std::string, std::size_t> first_lines_;
  std::size_t line_number_ = 0;
  std::string fault_;
};

}  // namespace

Reply AnswersFile::reply_for(std::string_view operation) const {
  AnswerDirectives merged;
  // The operation's own entry comes first, and '*' fills just the fields still unset. With "*
  // delay 100" and an own "exit 3", the reply waits 100 ms, ends with 3 and echoes.
  for (const std::string_view key : {operation, std::string_view("*")}) {
    const auto it = by_operation.find(key);
    if (it == by_operation.end()) continue;
    if (!merged.result_file) merged.result_file = it->second.result_file;
    if (!merged.delay_ms) merged.delay_ms = it->second.delay_ms;
    if (!merged.exit_code) merged.exit_code = it->second.exit_code;
  }
  Reply reply;
  // no-file counts as a value here, so it turns the echo off while the reply's result_file stays
  // empty.
  reply.echo = !merged.result_file.has_value();
  if (merged.result_file) reply.result_file = *merged.result_file;
  reply.delay_ms = merged.delay_ms.value_or(0);
  reply.exit_code = merged.exit_code.value_or(0);
  return reply;
}

ParsedAnswers parse_answers_file(std::string_view text) { return Parser().run(text); }

}  // namespace tekvo::stand_in
