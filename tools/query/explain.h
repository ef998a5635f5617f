// tekvo_query --explain applies the answer rule to a result file as a call
// applies it to .\data\temp.log, through the library's own reader, and tells
// where and why the reading ended; the file stays where it is.
#ifndef TEKVO_TOOLS_QUERY_EXPLAIN_H
#define TEKVO_TOOLS_QUERY_EXPLAIN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "answer_line.h"

namespace tekvo::query {

// An Explanation holds what reading a result file found.
struct Explanation {
  bool opened = false;
  unsigned long open_error = 0;  // why it did not open
  std::uint64_t file_size = 0;
  AnswerReport report;
  // `answer` is what a call returns: the answer line's bytes, NULs included,
  // or a status text.
  std::string answer;
  // `notice` is the notice a call writes with a status text, without its CR
  // LF; it is empty with an answer line.
  std::string_view notice;

  bool has_answer_line() const { return report.answer_line != 0; }
};

// Reads the result file at `path` as a call reads it, and leaves it there.
Explanation explain_result_file(const std::wstring& path);

// Returns where and why the reading ended, or why the file did not open.
std::wstring reading_end_text(const Explanation& explanation);

// Prints the explanation of FILE for tekvo_query --explain FILE. Returns the
// exit status: 0 when the file gives an answer line, 1 when a call would
// return a status text.
int explain_command(const std::wstring& path);

}  // namespace tekvo::query

#endif
