// This part takes the tool's answer from the result file and hands it to the
// host.
#ifndef TEKVO_COLLECT_RESULT_H
#define TEKVO_COLLECT_RESULT_H

#include <string_view>

#include "answer_line.h"
#include "call_record.h"
#include "platform/platform.h"

namespace tekvo {

// A call returns one of these status texts in place of an answer, in the
// string it hands back, since the host gets nothing else from it: -2 when the
// result file does not open, -3 when it holds no answer line.
inline constexpr std::string_view kStatusCannotOpen = R"({"code": "-2"})";
inline constexpr std::string_view kStatusNoAnswer = R"({"code": "-3"})";
// A call returns -4 only with a wait limit (tekvo_set_wait_limit), when the
// limit passed before the call was done: while it waited for its directory's
// lock, while its tool ran, or while it read the result file.
inline constexpr std::string_view kStatusTimedOut = R"({"code": "-4"})";

// The console notices are written as GBK bytes: "文件打开失败！", "数据为空"
// and "等待超时".
inline constexpr std::string_view kNoticeCannotOpen =
    "\xCE\xC4\xBC\xFE\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1";
inline constexpr std::string_view kNoticeNoAnswer = "\xCA\xFD\xBE\xDD\xCE\xAA\xBF\xD5";
inline constexpr std::string_view kNoticeTimedOut = "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1";

// Writes `notice` and CR LF to standard output. Once a write has failed, this
// and every later notice are dropped until the library is unloaded. Never
// reports a failure.
void write_notice(std::string_view notice) noexcept;

// Returns a new block of text.size() + 1 bytes holding `text` up to its first
// NUL, zeros after it, and a NUL at position text.size(). When that block
// cannot be allocated, it returns a one-byte block holding the empty text, and
// when not even that can be had it ends the process (platform::fail_fast), so
// it never returns null.
char* make_answer_block(std::string_view text) noexcept;

// Reads the answer block from an opened result file with read_answer_block,
// which is told the file's size, until `deadline` at the latest. Returns null
// when the file holds no answer line or the deadline came first.
char* read_answer_block(platform::Handle file, AnswerReport* report = nullptr,
                        std::uint64_t deadline = platform::kNoDeadline) noexcept;

// A CollectedResult is the answer block of a call and the notice that goes
// with it, if any. The notice is written by the caller once it has let go of
// the directory, so that a host whose standard output blocks holds up no
// other call.
struct CollectedResult {
  char* answer;
  std::string_view notice;
  // What decided the answer, for the record of the call.
  CauseFinding finding;
};

// Reads the answer from the directory's data\temp.log until `deadline` at the
// latest, deletes the file that was read and closes it, and returns the answer
// block: the answer line, or a status text with its notice. A reading that
// the deadline cuts short answers {"code": "-4"}. Without a directory (null)
// there is no file to open, and the call answers as for a file that does not
// open.
CollectedResult collect_result(const platform::CallDirectory* directory,
                               std::uint64_t deadline = platform::kNoDeadline) noexcept;

}  // namespace tekvo

#endif
