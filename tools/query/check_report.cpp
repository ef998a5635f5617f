/*
 * Prints each finding while counting the problems, so the closing line and the returned status
 * rest on one count.
 */
#include "check_report.h"

#include <cstdio>

#include "output_text.h"

namespace tekvo::query {

int report_checks(const std::wstring& directory, const std::vector<CheckResult>& results) {
  std::printf("Setup of a host in %s (the current directory)\n", output_text(directory).c_str());
  unsigned problems = 0;
  for (const CheckResult& result : results) {
    if (!result.finding.ok) ++problems;
    // The widths pad but never cut: "dll" fills ten columns, and a longer name would push its text
    // right.
    std::printf("%-8s %-10s %s\n", result.finding.ok ? "ok" : "problem", result.name,
                output_text(result.finding.text).c_str());
  }
  if (problems == 0) {
    std::printf("no problem found\n");
  } else {
    std::printf("%u problem%s found\n", problems, problems == 1 ? "" : "s");
  }
  // Sends buffered lines out before the caller gets the status.
  std::fflush(stdout);
  return problems == 0 ? 0 : 1;
}

}  // namespace tekvo::query
