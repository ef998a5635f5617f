// The answer rule applied to a result file as a call applies it to
// .\data\temp.log, through the library's own reader, with where and why the
// reading ended; the file stays where it is.
#ifndef TEKVO_TOOLS_QUERY_EXPLAIN_H
#define TEKVO_TOOLS_QUERY_EXPLAIN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "answer_line.h"

namespace tekvo::query {

struct Explanation {
  bool opened = false;
  unsigned long open_error = 0;  // why it did not open
  std::uint64_t file_size = 0;
  AnswerReport report;
  // What a call returns: the answer line's bytes, NULs included, or a status text.
  std::string answer;
  // The notice a call writes with a status text, without its CR LF; empty
  // with an answer line.
  std::string_view notice;

  bool has_answer_line() const { return report.answer_line != 0; }
};

Explanation explain_result_file(const std::wstring& path);

// Where and why the reading ended, or why the file did not open.
std::wstring reading_end_text(const Explanation& explanation);

// tekvo_query --explain FILE: prints the explanation. Returns the exit
// status: 0 when the file gives an answer line, 1 when a call would return a
// status text.
int explain_command(const std::wstring& path);

}  // namespace tekvo::query

#endif
