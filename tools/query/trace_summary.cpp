/*
 * Turns a trace, one call per line, into a text summary: how many calls and over what time, counts
 * by status and cause, the slowest calls, and counts by directory. Each line is picked apart by
 * searching for its field names, not by a full JSON parse, and becomes one record or is counted as
 * unread. All records are held in memory until the stream ends, since the tables are built from
 * the whole set. The command wrapper only opens the file, prints the summary and gives the exit
 * status.
 */
#include "trace_summary.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>
#include <vector>

#include "output_text.h"

namespace tekvo::query {
namespace {

// Returns the text of the field `name` of a trace line, a string's escapes
// left as they are, or nothing when the line has no such field.
std::optional<std::string> field(std::string_view line, std::string_view name) {
  // The key must match to the byte, one space after the colon included. Text inside a string value
  // cannot match it, because a quote there is written \" and so a backslash stands before the
  // closing quote.
  const std::string key = "\"" + std::string(name) + "\": ";
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t begin = at + key.size();
  if (begin < line.size() && line[begin] == '"') {
    // A backslash takes the character after it along, so the value a\"b is read to its real end. A
    // backslash last on the line can carry end one past the size, hence the >= below; a string
    // left open counts as no field.
    std::size_t end = ++begin;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end >= line.size()) return std::nullopt;
    return std::string(line.substr(begin, end - begin));
  }
  std::size_t end = begin;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  // A value that is neither a string nor starts with a digit, such as null or -1, counts as
  // absent.
  if (end == begin) return std::nullopt;
  return std::string(line.substr(begin, end - begin));
}

// Takes the JSON escapes out of a string field, as the trace writes them
// (\" \\ \uXXXX), giving the UTF-16 text.
std::wstring unescaped(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    } else if (text[i + 1] == 'u' && i + 5 < text.size()) {
      out += static_cast<wchar_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
      i += 5;
    } else {
      out += static_cast<wchar_t>(text[++i]);
    }
  }
  return out;
}

struct Call {
  std::string time;
  std::string operation;
  std::string status;
  std::string cause;
  // Empty when the line gives none; it is the one field a call may lack.
  std::string system_error;
  std::wstring directory;
  unsigned long long elapsed_ms;
};

std::optional<Call> call_of(std::string_view line) {
  const auto time = field(line, "time");
  const auto operation = field(line, "operation");
  const auto status = field(line, "status");
  const auto cause = field(line, "cause");
  const auto directory = field(line, "directory");
  const auto elapsed = field(line, "elapsed_ms");
  if (!time || !operation || !status || !cause || !directory || !elapsed) return std::nullopt;
  return Call{*time,      *operation, *status, *cause, field(line, "system_error").value_or(""),
              unescaped(*directory), std::stoull(*elapsed)};
}

std::string describe(const Call& call) {
  std::string text = call.status + " " + call.cause;
  if (!call.system_error.empty()) text += " (system error " + call.system_error + ")";
  return text;
}

}  // namespace

std::string summarise_trace(std::istream& lines) {
  std::vector<Call> calls;
  std::size_t unread = 0;
  for (std::string line; std::getline(lines, line);) {
    // The file is opened in binary mode, so the CR of a CRLF ending is still here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (auto call = call_of(line)) {
      calls.push_back(std::move(*call));
    } else {
      ++unread;
    }
  }
  std::ostringstream out;
  out << calls.size() << (calls.size() == 1 ? " call" : " calls");
  if (!calls.empty()) {
    // Times are compared as text, so the span is right only while the trace writes them in a form
    // that sorts by time.
    const auto [first, last] = std::minmax_element(calls.begin(), calls.end(),
                                                   [](const Call& a, const Call& b) { return a.time < b.time; });
    out << ", from " << first->time << " to " << last->time;
  }
  out << "\n";
  if (unread > 0) out << unread << (unread == 1 ? " line is" : " lines are") << " not a trace line\n";
  if (calls.empty()) return out.str();

  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> by_cause;
  std::map<std::wstring, std::size_t> by_directory;
  for (const Call& call : calls) {
    ++by_cause[{call.status, call.cause, call.system_error}];
    ++by_directory[call.directory];
  }
  out << "\nby status and cause:\n";
  for (const auto& [key, count] : by_cause) {
    const auto& [status, cause, system_error] = key;
    char row[160];
    std::snprintf(row, sizeof row, "  %8zu  %-7s %-22s%s\n", count, status.c_str(), cause.c_str(),
                  system_error.empty() ? "" : (" system error " + system_error).c_str());
    out << row;
  }
  std::vector<const Call*> slowest;
  // The pointers stay valid because calls no longer grows from here on.
  slowest.reserve(calls.size());
  for (const Call& call : calls) slowest.push_back(&call);
  const std::size_t shown = std::min(slowest.size(), kSlowestShown);
  // Only the first shown entries are put in order; calls of equal duration may come in any order.
  std::partial_sort(slowest.begin(), slowest.begin() + static_cast<std::ptrdiff_t>(shown), slowest.end(),
                    [](const Call* a, const Call* b) { return a->elapsed_ms > b->elapsed_ms; });
  out << "\nslowest:\n";
  for (std::size_t i = 0; i < shown; ++i) {
    const Call& call = *slowest[i];
    char row[96];
    std::snprintf(row, sizeof row, "  %8llu ms  ", call.elapsed_ms);
    out << row << call.time << "  " << call.operation << "  " << describe(call) << "  "
        << output_text(call.directory) << "\n";
  }
  out << "\ndirectories:\n";
  for (const auto& [directory, count] : by_directory) {
    char row[32];
    std::snprintf(row, sizeof row, "  %8zu  ", count);
    out << row << output_text(directory) << "\n";
  }
  return out.str();
}

int trace_command(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tekvo_query: cannot read the trace file %s\n", output_text(path).c_str());
    return 1;
  }
  const std::string summary = summarise_trace(file);
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return 0;
}

}  // namespace tekvo::query
