// This is a stand-in for the export tool: it does what the library relies on of
// the real one, and no more. By default it writes one answer line to
// data\temp.log in its working directory, a JSON object naming the operation
// word and echoing the arguments it received, and ends. An answers file in the
// working directory (see answers_file.h) makes it reply otherwise, per
// operation word. Asked for --help or -h, it prints its usage and writes no
// file: the library never passes such an operation word.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "answers_file.h"
#include "platform/utf.h"

namespace {

// Returns `text` as a JSON string, quoted, with every control byte escaped.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Returns the echo answer for `words`: the operation word first, then the
// arguments.
std::string echo_answer(const std::vector<std::string>& words) {
  std::string answer = "{\"operation\": ";
  answer += words.empty() ? std::string("\"\"") : json_string(words[0]);
  answer += ", \"arguments\": [";
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) answer += ", ";
    answer += json_string(words[i]);
  }
  return answer + "]}";
}

constexpr int kWriteFailed = 1;
constexpr int kBadAnswersFile = 2;

// Writes `bytes` as data\temp.log, making data\ where it is missing; returns
// false, with a message, when the file cannot be written.
bool write_result(const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories("data", error);
  std::ofstream file(std::filesystem::path("data") / "temp.log", std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  if (!file) {
    std::fprintf(stderr, "tekvo_exp_cmd: cannot write data/temp.log\n");
    return false;
  }
  return true;
}

// Replies to `words`: with the echo, unless the answers file says otherwise. A
// faulty answers file is reported and nothing is written, so that a mistake in
// it cannot pass for an answer.
int answer_query(const std::vector<std::string>& words) {
  using tekvo::stand_in::kAnswersFileName;
  tekvo::stand_in::Reply reply;
  std::error_code error;
  if (std::filesystem::exists(kAnswersFileName, error)) {
    std::ifstream file(kAnswersFileName, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "tekvo_exp_cmd: cannot read %s\n", kAnswersFileName);
      return kBadAnswersFile;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const tekvo::stand_in::ParsedAnswers parsed = tekvo::stand_in::parse_answers_file(text);
    if (!parsed.ok()) {
      std::fprintf(stderr, "tekvo_exp_cmd: %s line %u: %s\n", kAnswersFileName, static_cast<unsigned>(parsed.line),
                   parsed.fault.c_str());
      return kBadAnswersFile;
    }
    reply = parsed.answers.reply_for(words.empty() ? std::string() : words[0]);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
  if (reply.echo) {
    if (!write_result(echo_answer(words) + "\r\n")) return kWriteFailed;
  } else if (reply.result_file) {
    if (!write_result(*reply.result_file)) return kWriteFailed;
  }
  return reply.exit_code;
}

void print_usage() {
  std::fputs(
      "usage: tekvo_exp_cmd OPERATION [ARG ...]\n"
      "       tekvo_exp_cmd --help\n"
      "\n"
      "A stand-in for the export tool, to try a host's calls without the real one:\n"
      "copied into the host's current directory as tekvo_exp_cmd.exe, it writes\n"
      "data\\temp.log there and ends. By default the file holds one line, a JSON\n"
      "object with the operation word and the arguments, then CR LF:\n"
      "\n"
      "  {\"operation\": \"get_nsrjbxx\", \"arguments\": [\"91110000600037341L\", \"2026\"]}\n"
      "\n"
      "That line is UTF-8 whatever the host's code page: the tool gets its arguments\n"
      "from Windows as UTF-16 and writes them as UTF-8. A host that decodes the\n"
      "answer as GBK, or in another ANSI code page, sees non-ASCII text garbled.\n"
      "(The DLL's own notices, such as the one with {\"code\": \"-2\"}, are GBK.)\n"
      "\n"
      "A file tekvo_exp_cmd.answers in the current directory makes it reply\n"
      "otherwise. One directive a line; blank lines and lines starting with # are\n"
      "skipped. OPERATION is an operation word, or * for every operation without a\n"
      "directive of that kind of its own:\n"
      "\n"
      "  OPERATION answer BYTES   data\\temp.log holds exactly BYTES, written as given\n"
      "                           (no code page conversion); \\r \\n \\t \\0 \\\\ and\n"
      "                           \\xHH stand for those bytes, \\x20 for a final blank\n"
      "  OPERATION no-file        no data\\temp.log is written\n"
      "  OPERATION delay MS       wait MS milliseconds (0 to 600000) first\n"
      "  OPERATION exit CODE      end with exit code CODE (0 to 255)\n"
      "\n"
      "A fault in that file (an unknown word, a bad escape, a number out of range)\n"
      "is reported on standard error with its line number, and the tool writes\n"
      "nothing and ends with exit code 2. It ends with exit code 1 when it cannot\n"
      "write data\\temp.log.\n",
      stdout);
}

// Does the tool's work for the words of its command line.
int run(const std::vector<std::string>& words) {
  if (!words.empty() && (words[0] == "--help" || words[0] == "-h")) {
    print_usage();
    return 0;
  }
  return answer_query(words);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(tekvo::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return run(words);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
