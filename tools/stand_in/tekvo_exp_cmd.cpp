// A stand-in for the export tool: what the library relies on of the real one,
// and no more. It writes one answer line to data\temp.log in its working
// directory, a JSON object naming the operation word and echoing the
// arguments it received, and ends.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

int write_result(const std::string& line) {
  std::error_code error;
  std::filesystem::create_directories("data", error);
  std::ofstream file(std::filesystem::path("data") / "temp.log", std::ios::binary | std::ios::trunc);
  file << line << "\r\n";
  file.flush();
  if (!file) {
    std::fprintf(stderr, "tekvo_exp_cmd: cannot write data/temp.log\n");
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(tekvo::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return write_result(echo_answer(words));
}
#else
int main(int argc, char** argv) {
  return write_result(echo_answer(std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
