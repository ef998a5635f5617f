/*
 * Reads one result file through the library's own reader and prints what a call would return for
 * it, and why. explain_command drives the work: explain_result_file opens, measures and reads the
 * file into an Explanation, and the printing steps then work from that record. The record ends in
 * one of three states: not opened, opened without an answer line, or holding an answer line. The
 * first two carry a status text and its notice; the last leaves the notice empty and gives exit
 * status 0.
 */
#include "explain.h"

#include <windows.h>

#include <cstdio>

#include "collect_result.h"
#include "output_text.h"
#include "platform/platform.h"
#include "platform/platform.windows.h"
#include "shown_bytes.h"

namespace tekvo::query {
namespace {

std::wstring number(std::uint64_t value) { return std::to_wstring(value); }

std::wstring count_of(std::uint64_t count, const wchar_t* singular, const wchar_t* plural) {
  return number(count) + L" " + (count == 1 ? singular : plural);
}

// Pads the name to eight columns so that the values line up. The value goes out through %s, so a
// NUL inside it would cut the line there.
void print_field(const char* name, const std::wstring& value) {
  std::printf("%-8s %s\n", name, output_text(value).c_str());
}

// Returns the notice's own text, where the output can show it, and what it
// says in English.
std::wstring notice_meaning(std::string_view notice) {
  // explain_result_file sets one of two notices, so whatever is not the cannot-open one is taken
  // here for the no-answer one; a third would need its own branch.
  const bool cannot_open = notice == kNoticeCannotOpen;
  const std::wstring chinese = cannot_open ? L"\u6587\u4EF6\u6253\u5F00\u5931\u8D25\uFF01" : L"\u6570\u636E\u4E3A\u7A7A";
  const std::wstring english = cannot_open ? L"\"opening the file failed\"" : L"\"the data is empty\"";
  // The Chinese text is left out where the output's code page lacks its characters, since
  // output_text would turn them into '?'.
  return L"GBK for " + (fits_output(chinese) ? chinese + L", " : std::wstring()) + english;
}

// Prints notes on what a person might miss in the answer's bytes.
void print_notes(const Explanation& explanation) {
  const std::string& answer = explanation.answer;
  const std::size_t nul = answer.find('\0');
  if (nul != std::string::npos) {
    // The offset counts from 0, so it is also the number of bytes before the NUL: for "ab", NUL,
    // "c" it is 2, and the note names byte 3 and the 2 bytes before it.
    print_field("note:", L"byte " + number(nul + 1) + L" is a NUL: a host sees only the " +
                             count_of(nul, L"byte", L"bytes") + L" before it");
  }
  if (answer.find('\r') != std::string::npos) {
    print_field("note:", L"a CR that is not part of a CR LF stays in the answer");
  }
  if (answer.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    print_field("note:", L"the answer starts with a UTF-8 byte-order mark, which stays in it");
  }
  for (const char byte : answer) {
    // Where char is signed, a byte such as 0xE9 is negative and would fail this test without the
    // cast.
    if (static_cast<unsigned char>(byte) >= 0x80) {
      print_field("note:", L"bytes of 0x80 and above reach the host as the tool wrote them, in its code page");
      break;
    }
  }
  if (answer == kStatusCannotOpen || answer == kStatusNoAnswer || answer == kStatusTimedOut) {
    print_field("note:", L"the tool wrote this status text itself: a call passes it on, with no notice");
  }
}

}  // namespace

Explanation explain_result_file(const std::wstring& path) {
  Explanation explanation;
  // The file is opened as a call opens the result file, so that it opens or
  // fails as it would for a call.
  const HANDLE handle = platform::open_as_result_file(path.c_str());
  if (handle == INVALID_HANDLE_VALUE) {
    // The error code is taken at once, before another system call can replace it.
    explanation.open_error = GetLastError();
    explanation.answer = kStatusCannotOpen;
    explanation.notice = kNoticeCannotOpen;
    return explanation;
  }
  explanation.opened = true;
  const auto file = reinterpret_cast<platform::Handle>(handle);
  explanation.file_size = platform::result_file_size(file);
  char* const block = read_answer_block(file, &explanation.report);
  platform::close_result_file(file);
  if (block == nullptr) {
    explanation.answer = kStatusNoAnswer;
    explanation.notice = kNoticeNoAnswer;
  } else {
    // The block holds the line up to its first NUL; the line's bytes from
    // there on are shown as the NULs the host would see them as.
    explanation.answer = block;
    // The assignment stopped at the first NUL, so this pads back to the line's full length: a
    // five-byte line whose third byte is NUL becomes two bytes and three NULs. print_notes
    // therefore finds a CR or a high byte only before the first NUL.
    explanation.answer.resize(static_cast<std::size_t>(explanation.report.answer_size), '\0');
    platform::release_memory(block);
  }
  return explanation;
}

std::wstring reading_end_text(const Explanation& explanation) {
  // Both failures to open are handled before the report is looked at, because it is filled only by
  // reading an opened file.
  if (!explanation.opened && explanation.open_error == ERROR_BAD_FILE_TYPE) {
    return L"the file cannot be opened: it is not a file on disk (a pipe, a device or a link to one)";
  }
  if (!explanation.opened) return L"the file cannot be opened (" + error_text(explanation.open_error) + L")";
  const AnswerReport& report = explanation.report;
  const std::wstring offset = number(report.end_offset);
  const std::wstring line = number(report.end_line);
  switch (report.end) {
    case ReadingEnd::empty_line:
      return L"line " + line + L", at offset " + offset +
             L", is the first empty line: it ends the reading, and nothing after it counts";
    case ReadingEnd::end_of_data:
      return L"a byte 0x1A at offset " + offset + L", in line " + line +
             L", ends the data: it and everything after it are never seen";
    case ReadingEnd::end_of_file:
      if (report.end_line == 0) return L"the end of the file at offset 0: the file is empty";
      return L"the end of the file at offset " + offset + L", after line " + line;
    case ReadingEnd::read_failure:
      return L"reading failed at offset " + offset + L", in line " + line + L", which does not count";
    case ReadingEnd::no_memory:
      return L"memory ran out at offset " + offset + L", in line " + line + L", which does not count";
    case ReadingEnd::deadline:
      return L"the wait limit ran out at offset " + offset + L", in line " + line + L": a call answers -4";
  }
  return {};
}

int explain_command(const std::wstring& path) {
  const Explanation explanation = explain_result_file(path);
  if (explanation.opened) {
    print_field("file:", path + L", " + count_of(explanation.file_size, L"byte", L"bytes"));
  } else {
    print_field("file:", path + L", not opened");
  }
  if (explanation.has_answer_line()) {
    print_field("answer:", L"line " + number(explanation.report.answer_line) + L", " +
                               count_of(explanation.answer.size(), L"byte", L"bytes"));
  } else {
    print_field("answer:", L"none: a call returns the status text " + shown_bytes(explanation.answer));
  }
  print_field("bytes:", shown_bytes(explanation.answer));
  if (explanation.notice.empty()) {
    print_field("notice:", L"none");
  } else {
    // The record keeps the notice without its CR LF, so they are put back here to show the bytes a
    // call writes.
    const std::string line = std::string(explanation.notice) + "\r\n";
    print_field("notice:", shown_bytes(line) + L" (" + notice_meaning(explanation.notice) + L")");
  }
  print_field("why:", reading_end_text(explanation));
  if (explanation.has_answer_line()) print_notes(explanation);
  std::fflush(stdout);
  return explanation.has_answer_line() ? 0 : 1;
}

}  // namespace tekvo::query
