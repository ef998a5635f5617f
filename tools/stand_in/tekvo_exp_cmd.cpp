// A stand-in for the export tool: what the library relies on of the real one,
// and no more. By default it writes one answer line to data\temp.log in its
// working directory, a JSON object naming the operation word and echoing the
// arguments it received, and ends. An answers file in the working directory
// (see answers_file.h) makes it reply otherwise, per operation word.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "answers_file.h"
#include "utf.h"

namespace {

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

// The answer for `words`: the operation word first, then the arguments.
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

// The reply for `words`: echo, unless the answers file says otherwise. A
// faulty answers file is reported and nothing is written, so that a mistake
// in it cannot pass for an answer.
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

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(tekvo::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return answer_query(words);
}
#else
int main(int argc, char** argv) {
  return answer_query(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
