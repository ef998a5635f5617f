// The native and the Windows test programs share these result-file cases:
// the bytes in .\data\temp.log, what a call hands back and writes, and where
// and why the reading of the file ended.
#ifndef TEKVO_TESTS_RESULT_FILE_CASES_H
#define TEKVO_TESTS_RESULT_FILE_CASES_H

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "answer_line.h"

namespace tekvo::test {

inline const std::string kOpenFailedNotice = "\xCE\xC4\xBC\xFE\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1\r\n";
inline const std::string kNoAnswerNotice = "\xCA\xFD\xBE\xDD\xCE\xAA\xBF\xD5\r\n";
inline const std::string kTimedOutNotice = "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1\r\n";
inline const std::string kCannotOpen = R"({"code": "-2"})";
inline const std::string kNoAnswer = R"({"code": "-3"})";
inline const std::string kTimedOut = R"({"code": "-4"})";

// tekvo_query --explain adds this note to an answer line that is one of the
// status texts: the tool wrote it, and a call passes it on without a notice.
inline constexpr const char* kToolsOwnStatusNote =
    "the tool wrote this status text itself: a call passes it on, with no notice";

struct ResultFileCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no result file at all
  std::string block;                // every byte of the returned block: the text up to its first NUL, and a NUL
  std::string notice;               // everything written to standard output
  // `reading` tells where and why the answer reader's reading of the file
  // ended, as it reports it; it is nullopt with no file.
  std::optional<AnswerReport> reading;
  // `explained_why` is part of the "why" line of tekvo_query --explain, where
  // it says more of the reading's end than the report's kind, line and
  // offset.
  const char* explained_why = nullptr;
  // `explained_note` is part of a note that tekvo_query --explain adds of the
  // answer line; with none, it adds no note of a status text.
  const char* explained_note = nullptr;
};

inline std::string with_nul(std::string text) { return text + '\0'; }

// Returns a line that makes the CR of a CR LF the last byte of one 64 KiB read
// block.
inline std::string block_filler() { return std::string(64 * 1024 - 1, 'x'); }

inline std::vector<ResultFileCase> result_file_cases() {
  using namespace std::string_literals;
  using E = ReadingEnd;
  const std::size_t filler = block_filler().size();
  // Each report gives how the reading ended, the answer line, its size, the
  // line the reading ended in, and the offset it ended at.
  return {
      {"no_file", std::nullopt, with_nul(kCannotOpen), kOpenFailedNotice, std::nullopt,
       "the file cannot be opened (error "},
      {"empty_file", ""s, with_nul(kNoAnswer), kNoAnswerNotice, AnswerReport{E::end_of_file, 0, 0, 0, 0},
       "the file is empty"},
      {"first_line_empty", "\nA\n"s, with_nul(kNoAnswer), kNoAnswerNotice, AnswerReport{E::empty_line, 0, 0, 1, 0}},
      {"only_crlf", "\r\nA"s, with_nul(kNoAnswer), kNoAnswerNotice, AnswerReport{E::empty_line, 0, 0, 1, 0}},
      {"end_of_data_first", "\x1A" "A\n"s, with_nul(kNoAnswer), kNoAnswerNotice,
       AnswerReport{E::end_of_data, 0, 0, 1, 0}},
      {"single_line", "A\n"s, "A\0"s, "", AnswerReport{E::end_of_file, 1, 1, 1, 2}},
      {"stops_at_empty_line", "A\nB\n\nC\n"s, "B\0"s, "", AnswerReport{E::empty_line, 2, 1, 3, 4}},
      {"last_line_without_lf", "A\nB"s, "B\0"s, "", AnswerReport{E::end_of_file, 2, 1, 2, 3}},
      {"crlf_lines", "A\r\nB\r\n"s, "B\0"s, "", AnswerReport{E::end_of_file, 2, 1, 2, 6}},
      {"second_line_empty_after_crlf", "A\r\n\r\nB"s, "A\0"s, "", AnswerReport{E::empty_line, 1, 1, 2, 3}},
      {"lone_cr_kept", "A\rB\n"s, "A\rB\0"s, "", AnswerReport{E::end_of_file, 1, 3, 1, 4}},
      {"lone_cr_last_byte", "A\r"s, "A\r\0"s, "", AnswerReport{E::end_of_file, 1, 2, 1, 2}},
      {"cr_before_crlf", "A\r\r\n"s, "A\r\0"s, "", AnswerReport{E::end_of_file, 1, 2, 1, 4}},
      {"sub_ends_data", "A\nB\x1A" "C\n"s, "B\0"s, "", AnswerReport{E::end_of_data, 2, 1, 2, 3}},
      {"sub_after_cr", "A\r\x1A\n"s, "A\r\0"s, "", AnswerReport{E::end_of_data, 1, 2, 1, 2}},
      {"trailing_empty_line", "A\n\n"s, "A\0"s, "", AnswerReport{E::empty_line, 1, 1, 2, 2}},
      {"nul_ends_text", "A\0B\n"s, "A\0"s, "", AnswerReport{E::end_of_file, 1, 3, 1, 4}},
      {"only_nuls_is_an_answer", "\0\0\n"s, "\0"s, "", AnswerReport{E::end_of_file, 1, 2, 1, 3}},
      {"byte_order_mark_kept", "\xEF\xBB\xBF" "A\n"s, "\xEF\xBB\xBF" "A\0"s, "",
       AnswerReport{E::end_of_file, 1, 4, 1, 5}},
      {"high_bytes_unchanged", "\x80\xFF\xCE\xC4\n"s, "\x80\xFF\xCE\xC4\0"s, "",
       AnswerReport{E::end_of_file, 1, 4, 1, 5}},
      {"status_text_from_tool", R"({"code": "-2"})" "\n"s, with_nul(kCannotOpen), "",
       AnswerReport{E::end_of_file, 1, 14, 1, 15}, nullptr, kToolsOwnStatusNote},
      // A tool's own {"code": "-4"} is its answer like any other line, also
      // with no wait limit, and a call writes no notice for it.
      {"timed_out_status_from_tool", R"({"code": "-4"})" "\r\n"s, with_nul(kTimedOut), "",
       AnswerReport{E::end_of_file, 1, 14, 1, 16}, nullptr, kToolsOwnStatusNote},
      {"crlf_across_blocks", block_filler() + "\r\nB"s, "B\0"s, "", AnswerReport{E::end_of_file, 2, 1, 2, filler + 3}},
      {"lone_cr_across_blocks", block_filler() + "\ry\n"s, with_nul(block_filler() + "\ry"), "",
       AnswerReport{E::end_of_file, 1, filler + 2, 1, filler + 3}},
      {"long_line", std::string(300000, 'z') + "\n", with_nul(std::string(300000, 'z')), "",
       AnswerReport{E::end_of_file, 1, 300000, 1, 300001}},
  };
}

inline void PrintTo(const ResultFileCase& c, std::ostream* os) { *os << c.name; }

}  // namespace tekvo::test

#endif
