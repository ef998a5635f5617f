// Taking the tool's answer from the result file and handing it to the host.
#ifndef TEKVO_COLLECT_RESULT_H
#define TEKVO_COLLECT_RESULT_H

#include <string_view>

#include "answer_line.h"
#include "platform/platform.h"

namespace tekvo {

// In-band status texts, returned in place of an answer.
inline constexpr std::string_view kStatusCannotOpen = R"({"code": "-2"})";
inline constexpr std::string_view kStatusNoAnswer = R"({"code": "-3"})";
// Only with a wait limit (tekvo_set_wait_limit): the call did not get its
// directory's lock, or its tool did not end, within the limit.
inline constexpr std::string_view kStatusTimedOut = R"({"code": "-4"})";

// Console notices, as GBK bytes: "文件打开失败！", "数据为空" and "等待超时".
inline constexpr std::string_view kNoticeCannotOpen =
    "\xCE\xC4\xBC\xFE\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1";
inline constexpr std::string_view kNoticeNoAnswer = "\xCA\xFD\xBE\xDD\xCE\xAA\xBF\xD5";
inline constexpr std::string_view kNoticeTimedOut = "\xB5\xC8\xB4\xFD\xB3\xAC\xCA\xB1";

// Writes `notice` and CR LF to standard output. Once a write has failed, this
// and every later notice of the process are dropped. Never reports a failure.
void write_notice(std::string_view notice) noexcept;

// A new block of text.size() + 1 bytes holding `text` up to its first NUL,
// zeros after it, and a NUL at position text.size(). When that block cannot be
// allocated, a one-byte block holding the empty text. Never null.
char* make_answer_block(std::string_view text) noexcept;

// The answer block read from an opened result file, as read_answer_block
// gives it: null when the file holds no answer line.
char* read_answer_block(platform::Handle file, AnswerReport* report = nullptr) noexcept;

// Reads the answer from the directory's data\temp.log, closes and deletes the
// file, and returns the answer block: the answer line, or a status text with
// its notice. Without a directory (null) there is no file to open.
char* collect_result(const platform::CallDirectory* directory) noexcept;

}  // namespace tekvo

#endif
