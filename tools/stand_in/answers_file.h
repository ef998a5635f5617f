// The answers file of the stand-in tool tells it what to reply, per operation
// word, instead of echoing. It lets a test or an integrator make the tool leave
// any bytes in the result file, leave no file, take its time or end with an
// exit code, without a second tool.
//
// The file holds one directive a line; blank lines and lines starting with '#'
// are skipped; a line ends with LF or CR LF:
//
//     OPERATION answer BYTES     the result file holds exactly BYTES
//     OPERATION no-file          no result file is written
//     OPERATION delay MS         wait MS milliseconds (0 to 600000) first
//     OPERATION exit CODE        end with exit code CODE (0 to 255)
//
// OPERATION is one of the ten operation words, or '*' for every operation
// without a directive of that kind of its own. BYTES is the rest of the line
// after the blanks that follow "answer", and may be empty (an empty file).
// In BYTES a backslash starts an escape: \r \n \t \0 \\ and \xHH (two hex
// digits, any byte); every other byte stands for itself. A blank at the end of
// BYTES must be written \x20, so that no editor's trimming changes an answer.
#ifndef TEKVO_STAND_IN_ANSWERS_FILE_H
#define TEKVO_STAND_IN_ANSWERS_FILE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tekvo::stand_in {

inline constexpr const char* kAnswersFileName = "tekvo_exp_cmd.answers";

// AnswerDirectives holds what the file says of one operation word; an unset
// field says nothing.
struct AnswerDirectives {
  // `result_file` is set by `answer` (to the bytes) or by `no-file` (to
  // nullopt inside).
  std::optional<std::optional<std::string>> result_file;
  std::optional<std::uint32_t> delay_ms;
  std::optional<std::uint8_t> exit_code;
};

// A Reply is the tool's reply to one operation: the file's directives for the
// word, completed by those for '*', then by the echo defaults.
struct Reply {
  bool echo = true;                // write the echo line, not `result_file`
  std::optional<std::string> result_file;
  std::uint32_t delay_ms = 0;
  std::uint8_t exit_code = 0;
};

// An AnswersFile holds the parsed directives of each operation word.
struct AnswersFile {
  std::map<std::string, AnswerDirectives, std::less<>> by_operation;  // '*' included

  Reply reply_for(std::string_view operation) const;
};

// ParsedAnswers is the outcome of parsing; on a fault, `line` (from 1) and
// `fault` say where and what, and `answers` is empty.
struct ParsedAnswers {
  AnswersFile answers;
  std::size_t line = 0;
  std::string fault;

  bool ok() const { return fault.empty(); }
};

ParsedAnswers parse_answers_file(std::string_view text);

}  // namespace tekvo::stand_in

#endif
