// The Chinese guide against the header, the module definition the DLL is
// linked with and the notices the DLL writes, so that the guide cannot drift
// on the facts a host relies on: it names every export of the header and no
// other, its table of ordinals gives each export the ordinal of the module
// definition and the argument count of the header, it quotes exactly the
// header's status texts and notices, each notice beside its status text and
// with the bytes the DLL writes, and it says which version it follows.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "call_record.h"
#include "collect_result.h"
#include "read_file.h"

namespace {

using tekvo::test::read_file;

constexpr char kGuidePath[] = "docs/zh-CN/README.md";

const std::string& header() {
  static const std::string text = read_file(TEKVO_SOURCE_DIR "/include/tekvo_DLL.h");
  return text;
}

const std::string& guide() {
  static const std::string text = read_file(std::string(TEKVO_SOURCE_DIR "/") + kGuidePath);
  return text;
}

// --- The header and the module definition -------------------------------------

struct Export {
  std::string name;
  bool stdcall;
  int arguments;
};

// Every export the header declares, with its calling convention and number of
// arguments.
std::vector<Export> header_exports() {
  std::vector<Export> exports;
  const std::regex declaration(R"(TEKVO_API [^;()]*\bTEKVO_(CALL|STDCALL) ([A-Za-z_0-9]+)\(([^)]*)\);)");
  for (auto it = std::sregex_iterator(header().begin(), header().end(), declaration); it != std::sregex_iterator();
       ++it) {
    const std::string parameters = (*it)[3].str();
    int arguments = 0;
    if (!parameters.empty() && parameters != "void") {
      arguments = 1;
      for (const char c : parameters) arguments += c == ',' ? 1 : 0;
    }
    exports.push_back({(*it)[2].str(), (*it)[1].str() == "STDCALL", arguments});
  }
  return exports;
}

struct DefinitionRow {
  int ordinal;
  std::optional<int> argument_bytes;  // the stdcall decoration @N, where there is one
};

// The exports of the 32-bit module definition, as the build writes it:
// "  name @ordinal", or "  name@bytes @ordinal" for a stdcall twin.
std::map<std::string, DefinitionRow> module_definition() {
  std::map<std::string, DefinitionRow> rows;
  std::istringstream lines(read_file(TEKVO_MODULE_DEFINITION));
  const std::regex row(R"(^\s+([A-Za-z_0-9]+)(?:@([0-9]+))?\s+@([0-9]+)\s*$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    std::optional<int> bytes;
    if (match[2].matched) bytes = std::stoi(match[2].str());
    rows[match[1].str()] = {std::stoi(match[3].str()), bytes};
  }
  return rows;
}

// --- Reading the guide ---------------------------------------------------------

struct Line {
  int number;  // from 1, as an editor shows it
  std::string text;
};

// The guide's lines outside fenced code blocks.
std::vector<Line> prose_lines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream input(text);
  bool fenced = false;
  int number = 0;
  for (std::string line; std::getline(input, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) lines.push_back({number, line});
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row "| a | b |", trimmed; empty for any other line.
std::vector<std::string> table_cells(const std::string& line) {
  std::vector<std::string> cells;
  if (line.rfind('|', 0) != 0) return cells;
  std::string cell;
  std::istringstream parts(line.substr(1));
  while (std::getline(parts, cell, '|')) cells.push_back(trimmed(cell));
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

// The text of a cell that is one code span, `text`.
std::optional<std::string> code_span(const std::string& cell) {
  if (cell.size() < 3 || cell.front() != '`' || cell.back() != '`') return std::nullopt;
  const std::string inner = cell.substr(1, cell.size() - 2);
  if (inner.find('`') != std::string::npos) return std::nullopt;
  return inner;
}

std::optional<int> whole_number(const std::string& cell) {
  if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(cell);
}

struct TableEntry {
  std::string name;
  int ordinal;
  int arguments;
  int line;
};

struct OrdinalTable {
  std::vector<TableEntry> entries;
  std::vector<std::string> faults;
};

// The table of ordinals: the one whose heading row has the columns 序号 and
// 参数个数. Each 序号 column holds the ordinal of the export named in the
// column after it; 参数个数 holds the argument count of the row's exports.
OrdinalTable ordinal_table() {
  OrdinalTable table;
  const std::vector<Line> lines = prose_lines(guide());
  std::size_t heading = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> cells = table_cells(lines[i].text);
    if (std::find(cells.begin(), cells.end(), "序号") != cells.end() &&
        std::find(cells.begin(), cells.end(), "参数个数") != cells.end()) {
      if (heading != lines.size()) {
        table.faults.push_back("line " + std::to_string(lines[i].number) + ": a second table of ordinals");
        continue;
      }
      heading = i;
    }
  }
  if (heading == lines.size()) {
    table.faults.push_back("no table whose heading has the columns 序号 and 参数个数");
    return table;
  }
  const std::vector<std::string> columns = table_cells(lines[heading].text);
  std::vector<std::size_t> ordinal_columns;
  std::size_t count_column = columns.size();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == "序号") ordinal_columns.push_back(c);
    if (columns[c] == "参数个数") count_column = c;
  }
  // The row after the heading is the delimiter row; the body ends with the
  // first line that is no table row.
  for (std::size_t i = heading + 2; i < lines.size() && lines[i].number == lines[i - 1].number + 1; ++i) {
    const std::vector<std::string> cells = table_cells(lines[i].text);
    if (cells.empty()) break;
    const std::string where = "line " + std::to_string(lines[i].number) + ": ";
    if (cells.size() != columns.size()) {
      table.faults.push_back(where + std::to_string(cells.size()) + " cells, the heading has " +
                             std::to_string(columns.size()));
      continue;
    }
    const std::optional<int> count = whole_number(cells[count_column]);
    if (!count) {
      table.faults.push_back(where + "the argument count \"" + cells[count_column] + "\" is not a number");
      continue;
    }
    for (const std::size_t c : ordinal_columns) {
      const std::optional<int> ordinal = whole_number(cells[c]);
      const std::optional<std::string> name = c + 1 < cells.size() ? code_span(cells[c + 1]) : std::nullopt;
      if (!ordinal || !name) {
        table.faults.push_back(where + "\"" + cells[c] + "\" and the cell after it are not an ordinal and a `name`");
        continue;
      }
      table.entries.push_back({*name, *ordinal, *count, lines[i].number});
    }
  }
  return table;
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

// The code spans `...` of each line, outside fenced code blocks, that are made
// only of characters beyond ASCII: there the notices stand.
std::vector<std::pair<int, std::string>> chinese_texts_quoted_in(const std::string& text) {
  std::vector<std::pair<int, std::string>> found;
  for (const Line& line : prose_lines(text)) {
    std::istringstream parts(line.text);
    int part = 0;
    for (std::string piece; std::getline(parts, piece, '`'); ++part)
      if (part % 2 == 1 && all_beyond_ascii(piece)) found.emplace_back(line.number, piece);
  }
  return found;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string gbk_of(const std::string& utf8) {
  const iconv_t converter = iconv_open("GBK", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no GBK converter)";
  std::string in = utf8;
  std::string out(in.size() * 2, '\0');
  char* in_next = in.data();
  char* out_next = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return "(not convertible to GBK)";
  out.resize(out.size() - out_left);
  return out;
}

// The header's notice of each status text: "文件打开失败！" with -2, ...
std::map<std::string, std::string> header_notices() {
  std::map<std::string, std::string> notices;
  const std::regex pairing("\"([^\"\n]+)\" with (-[0-9]+)");
  for (auto it = std::sregex_iterator(header().begin(), header().end(), pairing); it != std::sregex_iterator(); ++it)
    notices["{\"code\": \"" + (*it)[2].str() + "\"}"] = (*it)[1].str();
  return notices;
}

// The notice the DLL writes with each status text, as GBK bytes.
const std::map<std::string, std::string>& written_notices() {
  static const std::map<std::string, std::string> notices = {
      {std::string(tekvo::kStatusCannotOpen), std::string(tekvo::kNoticeCannotOpen)},
      {std::string(tekvo::kStatusNoAnswer), std::string(tekvo::kNoticeNoAnswer)},
      {std::string(tekvo::kStatusTimedOut), std::string(tekvo::kNoticeTimedOut)},
  };
  return notices;
}

const std::regex& status_text() {
  static const std::regex pattern(R"(\{"code": "-[0-9]+"\})");
  return pattern;
}

// --- The causes of a call --------------------------------------------------------

using CauseList = std::map<std::string, std::string>;  // cause -> status

// Returns the rows `row` finds between the markers TEKVO_CAUSES_BEGIN and
// TEKVO_CAUSES_END of `text`: group 1 a cause, group 2 its status.
CauseList marked_causes(const std::string& text, const std::regex& row, std::vector<std::string>& twice) {
  CauseList causes;
  const std::size_t begin = text.find("TEKVO_CAUSES_BEGIN");
  const std::size_t end = text.find("TEKVO_CAUSES_END");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return causes;
  std::istringstream lines(text.substr(begin, end - begin));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, row)) continue;
    if (!causes.emplace(match[1].str(), match[2].str()).second) twice.push_back(match[1].str());
  }
  return causes;
}

// The causes as the DLL records them, each with its status.
CauseList library_causes() {
  CauseList causes;
#define TEKVO_CAUSE_ROW(name, status) causes.emplace(#name, status);
  TEKVO_CAUSES(TEKVO_CAUSE_ROW)
#undef TEKVO_CAUSE_ROW
  return causes;
}

// --- The tests -------------------------------------------------------------------

TEST(Guide, TheHeaderAndTheModuleDefinitionAgree) {
  const std::vector<Export> exports = header_exports();
  const std::map<std::string, DefinitionRow> definition = module_definition();
  EXPECT_EQ(exports.size(), 44u);
  EXPECT_EQ(definition.size(), exports.size());
  for (const Export& e : exports) {
    const auto row = definition.find(e.name);
    if (row == definition.end()) {
      ADD_FAILURE() << e.name << " is declared in the header but not in the module definition";
      continue;
    }
    if (e.stdcall) {
      EXPECT_EQ(row->second.argument_bytes, 4 * e.arguments) << e.name << ": the decoration of the module definition";
    } else {
      EXPECT_FALSE(row->second.argument_bytes) << e.name << " is cdecl in the header";
    }
  }
}

TEST(Guide, NamesEveryExportOfTheHeaderAndNoOther) {
  std::set<std::string> declared;
  for (const Export& e : header_exports()) declared.insert(e.name);
  const std::set<std::string> named =
      matches(guide(), std::regex(R"(\b(?:get_[a-z_]+|tekvo_set_wait_limit[a-z_]*|tekvo_last_cause[a-z_]*)\b)"));
  for (const std::string& name : declared)
    EXPECT_TRUE(named.count(name)) << kGuidePath << " does not name the export " << name;
  // A binding's bytes form carries its export's name and "_bytes".
  const std::string bytes_form = "_bytes";
  for (const std::string& name : named) {
    const bool is_bytes_form = name.size() > bytes_form.size() &&
                               name.compare(name.size() - bytes_form.size(), bytes_form.size(), bytes_form) == 0;
    const std::string export_name = is_bytes_form ? name.substr(0, name.size() - bytes_form.size()) : name;
    EXPECT_TRUE(declared.count(export_name))
        << kGuidePath << " names " << name << ", which the header does not declare";
  }
}

TEST(Guide, GivesEachExportTheOrdinalOfTheModuleDefinitionAndTheArgumentsOfTheHeader) {
  const OrdinalTable table = ordinal_table();
  for (const std::string& fault : table.faults) ADD_FAILURE() << kGuidePath << ", table of ordinals, " << fault;
  const std::map<std::string, DefinitionRow> definition = module_definition();
  std::map<std::string, int> arguments;
  for (const Export& e : header_exports()) arguments[e.name] = e.arguments;

  std::map<std::string, int> rows_of;
  for (const TableEntry& entry : table.entries) {
    const std::string where = std::string(kGuidePath) + " line " + std::to_string(entry.line) + ": ";
    ++rows_of[entry.name];
    const auto row = definition.find(entry.name);
    if (row == definition.end()) {
      ADD_FAILURE() << where << entry.name << " is no export of the module definition";
      continue;
    }
    EXPECT_EQ(entry.ordinal, row->second.ordinal) << where << "the ordinal of " << entry.name;
    EXPECT_EQ(entry.arguments, arguments[entry.name]) << where << "the argument count of " << entry.name;
  }
  for (const auto& [name, row] : definition)
    EXPECT_EQ(rows_of[name], 1) << "the table of ordinals should give " << name << " (ordinal " << row.ordinal
                                << ") once";
}

TEST(Guide, GivesExactlyTheStatusTextsOfTheHeader) {
  const std::set<std::string> in_header = matches(header(), status_text());
  EXPECT_EQ(in_header.size(), 3u);
  EXPECT_EQ(matches(guide(), status_text()), in_header);
  // A status text spelled in any other way ({"code":"-2"}, -2 in single
  // quotes) is one a host would never meet.
  for (const std::string& spelled : matches(guide(), std::regex(R"(\{[^{}\n]*code[^{}\n]*\})")))
    EXPECT_TRUE(in_header.count(spelled)) << kGuidePath << " writes the status text " << spelled
                                          << ", which is not how the DLL writes it";
}

TEST(Guide, GivesExactlyTheNoticesOfTheHeader) {
  const std::map<std::string, std::string> pairs = header_notices();
  EXPECT_EQ(pairs.size(), 3u);
  std::set<std::string> in_header;
  for (const auto& [status, notice] : pairs) in_header.insert(notice);
  for (const auto& [line, text] : chinese_texts_quoted_in(guide()))
    EXPECT_TRUE(in_header.count(text)) << kGuidePath << " line " << line << ": `" << text
                                       << "` is quoted as a notice, but the header has no such notice";
  // A notice that ends in a full-width mark (U+FF01 to U+FF5E, in UTF-8 EF BC
  // xx or EF BD xx) stands only whole: 文件打开失败 is never written without
  // its ！, or with an ASCII ! in its place.
  for (const std::string& notice : in_header) {
    const std::size_t n = notice.size();
    if (n < 6 || static_cast<unsigned char>(notice[n - 3]) != 0xEF ||
        (static_cast<unsigned char>(notice[n - 2]) != 0xBC && static_cast<unsigned char>(notice[n - 2]) != 0xBD)) {
      continue;
    }
    const std::string stem = notice.substr(0, n - 3);
    for (std::size_t at = guide().find(stem); at != std::string::npos; at = guide().find(stem, at + 1))
      EXPECT_EQ(guide().compare(at, notice.size(), notice), 0)
          << kGuidePath << " writes \"" << guide().substr(at, std::min(notice.size(), guide().find('\n', at) - at))
          << "\" where the notice is \"" << notice << "\"";
  }
}

TEST(Guide, GivesEachNoticeWithItsStatusTextAndTheBytesTheDllWrites) {
  const std::map<std::string, std::string> pairs = header_notices();
  const std::regex hex_bytes("([0-9A-F]{2}(?: [0-9A-F]{2})+)");
  std::map<std::string, int> rows_of;
  for (const Line& line : prose_lines(guide())) {
    const std::vector<std::string> cells = table_cells(line.text);
    if (cells.empty()) continue;
    const std::set<std::string> statuses = matches(line.text, status_text());
    std::smatch bytes;
    if (statuses.size() != 1 || !std::regex_search(line.text, bytes, hex_bytes)) continue;
    const std::string& status = *statuses.begin();
    const std::string where = std::string(kGuidePath) + " line " + std::to_string(line.number) + ": ";
    ++rows_of[status];
    const auto notice = pairs.find(status);
    const auto written = written_notices().find(status);
    if (notice == pairs.end() || written == written_notices().end()) {
      ADD_FAILURE() << where << status << " has no notice in the header or the DLL";
      continue;
    }
    EXPECT_EQ(bytes[1].str(), hex(written->second)) << where << "the bytes of the notice of " << status;
    const auto quoted = chinese_texts_quoted_in(line.text);
    if (quoted.size() != 1) {
      ADD_FAILURE() << where << quoted.size() << " notices in `...` beside " << status << ", not one";
      continue;
    }
    EXPECT_EQ(quoted.front().second, notice->second) << where << "the notice of " << status;
  }
  for (const auto& [status, notice] : pairs) {
    EXPECT_EQ(rows_of[status], 1) << kGuidePath << " should have one table row with " << status
                                  << ", its notice and the notice's bytes";
    const auto written = written_notices().find(status);
    if (written == written_notices().end()) {
      ADD_FAILURE() << "the DLL writes no notice of " << status;
      continue;
    }
    EXPECT_EQ(hex(gbk_of(notice)), hex(written->second))
        << "the header's notice of " << status << " is not what the DLL writes";
  }
}

TEST(Guide, SaysWhichVersionOfTheReadmeItFollows) {
  EXPECT_NE(guide().find("README 的 " TEKVO_VERSION " 版"), std::string::npos);
}

}  // namespace

// The header lists every cause the DLL records with its status, each once;
// the guide's list, marked alike, gives the same causes with the same
// statuses.
TEST(Guide, ListsTheCausesOfTheHeader) {
  std::vector<std::string> twice;
  const CauseList in_header = marked_causes(header(), std::regex(R"(^ \*   ([a-z_]+) +(none|answer|-[234]): )"), twice);
  EXPECT_EQ(in_header, library_causes()) << "include/tekvo_DLL.h";
  const CauseList in_guide = marked_causes(guide(), std::regex(R"(^\| `([a-z_]+)` \| (none|answer|-[234]) \|)"), twice);
  EXPECT_EQ(in_guide, in_header) << kGuidePath << " (a table between <!-- TEKVO_CAUSES_BEGIN --> and "
                                 << "<!-- TEKVO_CAUSES_END -->, one row | `cause` | status | ... | each)";
  EXPECT_TRUE(twice.empty()) << "listed twice: " << twice.front();
}

