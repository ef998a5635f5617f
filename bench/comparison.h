// The benchmarks' verdicts time a subject against its baseline in the same
// run, the runs alternating, and judge it by the ratio of the medians, since
// absolute times mean little on a shared machine.
#ifndef TEKVO_BENCH_COMPARISON_H
#define TEKVO_BENCH_COMPARISON_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tekvo::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A Verdict is one measured figure and the bound it must stay within (value
// <= bound); a figure shown for reference has no bound.
struct Verdict {
  std::string what;
  double value;
  double bound;
  std::string detail;  // the figures the value comes from
  bool passed() const { return value <= bound; }
};

// Timings hold the seconds per run of a subject and of its baseline, taken
// alternately.
struct Timings {
  std::vector<double> subject;
  std::vector<double> baseline;
};

inline Verdict ratio_verdict(std::string what, const Timings& timings, double bound) {
  if (timings.subject.empty() || timings.baseline.empty()) return {std::move(what), HUGE_VAL, bound, "no runs"};
  const double subject = median(timings.subject);
  const double baseline = median(timings.baseline);
  char detail[128];
  std::snprintf(detail, sizeof detail, "median %.3f ms vs %.3f ms over %zu runs each", subject * 1e3,
                baseline * 1e3, timings.subject.size());
  return {std::move(what), baseline > 0 ? subject / baseline : 0, bound, detail};
}

// Returns a ratio, for reference, that shows how far a bound can be reached at
// all.
inline Verdict reference_ratio(std::string what, const Timings& timings) {
  return ratio_verdict(std::move(what), timings, HUGE_VAL);
}

// Returns what one run times, in order: `order` holds the subject, then the
// baseline it is held to (or compared with most closely), then any others. The
// first two swap places every other run, so that neither of them always runs
// right after the same one.
template <typename Subject>
std::vector<Subject> in_turn(int run, std::vector<Subject> order) {
  if (run % 2 == 1 && order.size() >= 2) std::swap(order[0], order[1]);
  return order;
}

// Prints every verdict; returns whether all passed. A smoke run's tiny sizes
// say nothing about speed: its verdicts are shown, not judged.
inline bool print_verdicts(const char* title, const std::vector<Verdict>& verdicts, bool judged) {
  if (verdicts.empty()) return true;
  std::printf("\n%s\n", title);
  bool all = true;
  for (const Verdict& v : verdicts) {
    if (v.bound == HUGE_VAL) {
      std::printf("  %-80s %9.3f  %-11s %s   (%s)\n", v.what.c_str(), v.value, "", "reference", v.detail.c_str());
      continue;
    }
    std::printf("  %-80s %9.3f  <= %-8.3f %s   (%s)\n", v.what.c_str(), v.value, v.bound,
                !judged ? "(smoke)" : v.passed() ? "PASS" : "FAIL", v.detail.c_str());
    all = all && v.passed();
  }
  std::fflush(stdout);
  return all;
}

}  // namespace tekvo::bench

#endif
