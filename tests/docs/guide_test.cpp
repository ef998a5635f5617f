// The Chinese guide against the header, so that the two cannot drift on the
// facts a host relies on: the guide names every export, status text and
// notice of the header and nothing else of their kind, and says which version
// it follows.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "read_file.h"

namespace {

using tekvo::test::read_file;

const std::string& header() {
  static const std::string text = read_file(TEKVO_SOURCE_DIR "/include/tekvo_DLL.h");
  return text;
}

const std::string& guide() {
  static const std::string text = read_file(TEKVO_SOURCE_DIR "/docs/zh-CN/README.md");
  return text;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[group].str());
  return found;
}

bool all_beyond_ascii(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x80) return false;
  return true;
}

// The notices: the texts made only of non-ASCII bytes that the header quotes
// in its comment ("...") and that the guide writes as code spans (`...`, outside
// fenced code blocks).
std::set<std::string> chinese_texts_quoted_in(const std::string& text, char quote) {
  std::set<std::string> found;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) continue;
    std::istringstream parts(line);
    int part = 0;
    for (std::string piece; std::getline(parts, piece, quote); ++part)
      if (part % 2 == 1 && all_beyond_ascii(piece)) found.insert(piece);
  }
  return found;
}

TEST(Guide, NamesExactlyTheExportsOfTheHeader) {
  const std::set<std::string> declared =
      matches(header(), std::regex(R"(TEKVO_(?:CALL|STDCALL) ((?:get_|tekvo_)[a-z_]+)\()"), 1);
  EXPECT_EQ(declared.size(), 22u);
  EXPECT_EQ(matches(guide(), std::regex(R"(\b(?:get_[a-z_]+|tekvo_set_wait_limit[a-z_]*)\b)")), declared);
}

TEST(Guide, GivesExactlyTheStatusTextsOfTheHeader) {
  const std::regex status(R"(\{"code": "-[0-9]+"\})");
  const std::set<std::string> in_header = matches(header(), status);
  EXPECT_EQ(in_header.size(), 3u);
  EXPECT_EQ(matches(guide(), status), in_header);
}

TEST(Guide, GivesExactlyTheNoticesOfTheHeader) {
  const std::set<std::string> in_header = chinese_texts_quoted_in(header(), '"');
  EXPECT_EQ(in_header.size(), 3u);
  EXPECT_EQ(chinese_texts_quoted_in(guide(), '`'), in_header);
}

TEST(Guide, SaysWhichVersionOfTheReadmeItFollows) {
  EXPECT_NE(guide().find("README 的 " TEKVO_VERSION " 版"), std::string::npos);
}

}  // namespace
