// The report of tekvo_query --check: what each check found, marked ok or a
// problem, and the count of problems, which makes the exit status.
#ifndef TEKVO_TOOLS_QUERY_CHECK_REPORT_H
#define TEKVO_TOOLS_QUERY_CHECK_REPORT_H

#include <string>
#include <utility>
#include <vector>

namespace tekvo::query {

// A Finding is what one check found: ok or a problem, and the text that says
// it.
struct Finding {
  bool ok;
  std::wstring text;
};
inline Finding ok(std::wstring text) { return {true, std::move(text)}; }
inline Finding problem(std::wstring text) { return {false, std::move(text)}; }

// A CheckResult is a check's name and what it found.
struct CheckResult {
  const char* name;
  Finding finding;
};

// Prints the heading for the current directory `directory`, one line per
// result in their order, then the count of problems. Returns the exit status:
// 0 when nothing is a problem, 1 otherwise.
int report_checks(const std::wstring& directory, const std::vector<CheckResult>& results);

}  // namespace tekvo::query

#endif
