// The bounds the benchmarks are held to and the rows each host prints, in one
// place, so that the native and the Wine verdicts say the same things.
#ifndef TEKVO_BENCH_VERDICTS_H
#define TEKVO_BENCH_VERDICTS_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "collection_cases.h"
#include "comparison.h"

namespace tekvo::bench {

// Every file the answer rule reads to its end is held to this bound against
// the obvious reader.
inline constexpr double kGetlineBound = 1.0 / 3;
// A line as long as the file has to be read into fresh memory: the least any
// reader does is one read into a fresh block of the file's size.
inline constexpr double kFreshBlockBound = 1.2;
// Under Wine, loading and unloading the DLL is held to this bound against a C
// DLL that does nothing and imports the same functions, and so is a call
// through the DLL against the same steps made directly.
inline constexpr double kLoadingBound = 1.2;
inline constexpr double kOneCallBound = 1.05;
// An argument that can never fit a command line is refused for no more than
// one length-only pass of the code-page conversion over it would cost.
inline constexpr double kRefusalBound = 1.5;
// The longest parameters that fit a command line are composed in a hundredth
// of what a call costs at the least.
inline constexpr double kLongestParametersBound = 0.01;
// The record of a call's cause costs no more than a two-hundredth of what a
// call costs at the least, and its line in the trace a fiftieth: a call with
// them is within 1.005 and 1.02 times one without.
inline constexpr double kCauseRecordBound = 0.005;
inline constexpr double kTraceLineBound = 0.02;

// ReaderTimings hold the seconds per run of each reader of one case, the runs
// alternating. A reader that the case is not timed with has no runs.
struct ReaderTimings {
  std::vector<double> library;
  std::vector<double> blocks_memchr;  // large reads into one reused buffer, memchr for each LF
  std::vector<double> getline;
  std::vector<double> first_read;   // a file that starts with an empty line: one open, read and close
  std::vector<double> fresh_block;  // a file of one line: one read into a fresh block of its size
};

// A CollectionHost holds what tells one host's verdicts from the other's: the
// name of its raw read ("read", "ReadFile"), and the bound against large
// reads + memchr over many lines.
struct CollectionHost {
  const char* read;
  double blocks_memchr_bound;
};
inline constexpr CollectionHost kNativeHost{"read", 1.5};
// Under Wine the C runtime's memchr is a plain byte loop, which the library's
// own line scan does not use: it is held to no slower than that baseline.
inline constexpr CollectionHost kWineHost{"ReadFile", 1.0};

// Returns the rows of one case. Files of many lines are held to both baselines.
// A file of one line is held to a single read into a fresh block, and compared
// with the others for reference only, as a read into a reused buffer skips the
// fresh memory an answer of that length needs. A file that starts with an empty
// line is read once by every reader, so its rows are reference only.
inline std::vector<Verdict> collection_verdicts(const CollectionCase& c, const ReaderTimings& t,
                                                const CollectionHost& host) {
  const std::string name = c.name;
  const std::string blocks_memchr = std::string(host.read) + "+memchr";
  const std::string fresh_block = std::string("a single ") + host.read + " into a fresh block";
  const std::string bare_read = std::string("a bare open, ") + host.read + " and close";
  std::vector<Verdict> rows;
  if (c.one_line()) {
    rows.push_back(ratio_verdict(name + ": library / " + fresh_block, {t.library, t.fresh_block}, kFreshBlockBound));
    rows.push_back(reference_ratio(name + ": library / " + blocks_memchr, {t.library, t.blocks_memchr}));
    rows.push_back(reference_ratio(name + ": library / ifstream+getline", {t.library, t.getline}));
    rows.push_back(reference_ratio(name + ": " + fresh_block + " / " + blocks_memchr, {t.fresh_block, t.blocks_memchr}));
    rows.push_back(reference_ratio(name + ": " + fresh_block + " / ifstream+getline", {t.fresh_block, t.getline}));
  } else if (c.starts_empty()) {
    rows.push_back(reference_ratio(name + ": library / " + blocks_memchr, {t.library, t.blocks_memchr}));
    rows.push_back(reference_ratio(name + ": library / ifstream+getline", {t.library, t.getline}));
    rows.push_back(reference_ratio(name + ": " + bare_read + " / ifstream+getline", {t.first_read, t.getline}));
  } else {
    rows.push_back(
        ratio_verdict(name + ": library / " + blocks_memchr, {t.library, t.blocks_memchr}, host.blocks_memchr_bound));
    rows.push_back(ratio_verdict(name + ": library / ifstream+getline", {t.library, t.getline}, kGetlineBound));
  }
  return rows;
}

// Under Wine, a call through tekvo_DLL.dll that finds no tool in its working
// directory takes its answer from the case's file, and it is timed against
// one ReadFile+memchr pass over that file. Besides reading the file, the call
// takes its directory's lock, fails to start the tool and fails to delete the
// file, which together cost about a millisecond; so it is held to the bound
// of the core's own reading under Wine.
inline Verdict dll_collection_verdict(const CollectionCase& c, const Timings& t) {
  return ratio_verdict(std::string(c.name) + ": a call of tekvo_DLL.dll / ReadFile+memchr", t,
                       kWineHost.blocks_memchr_bound);
}

// Returns the verdict on refusing one argument that can never fit, against
// one length-only conversion pass over it.
inline Verdict refusal_verdict(const std::string& argument, const Timings& t) {
  return ratio_verdict("composition: refusing " + argument + " / one length-only conversion pass over it", t,
                       kRefusalBound);
}

// Returns the verdicts on composing the longest parameters that fit, against
// the median of one call, and, for reference, on the conversion of their
// arguments alone, which no composing can skip, against the same.
inline std::vector<Verdict> longest_parameters_verdicts(std::size_t units, const std::vector<double>& composing,
                                                        const std::vector<double>& conversion,
                                                        const std::vector<double>& calls) {
  return {ratio_verdict("composition: the longest parameters that fit (" + std::to_string(units) +
                            " units) / one call, medians",
                        {composing, calls}, kLongestParametersBound),
          reference_ratio("composition: the conversion alone of their arguments / one call, medians",
                          {conversion, calls})};
}

inline std::vector<Verdict> cause_verdicts(const std::vector<double>& record, const std::vector<double>& trace,
                                           const std::vector<double>& calls) {
  return {ratio_verdict("cause: the record of one call / one call, medians", {record, calls}, kCauseRecordBound),
          ratio_verdict("cause: the trace line of one call / one call, medians", {trace, calls}, kTraceLineBound)};
}

// A DeadlineCase is a call with a wait limit, in a working directory without
// the tool, whose result file is one short line and then so many NULs (sparse
// on disk) that reading it takes far longer than the limit: 64 GB, where 4 GB
// are read to their end in 0.8 to 1.4 s natively. A smoke run has a limit of
// 100 ms, still long enough for the call to get to the reading.
struct DeadlineCase {
  const char* name;
  std::uint64_t file_size;
  unsigned long limit_milliseconds;
};
inline DeadlineCase deadline_case(bool smoke) {
  return smoke ? DeadlineCase{"a 4 GB sparse result file with a 100 ms limit", std::uint64_t{4} << 30, 100}
               : DeadlineCase{"a 64 GB sparse result file with a 1 s limit", std::uint64_t{64} << 30, 1000};
}
inline constexpr char kDeadlineFirstLine[] = "A\r\n";
// The call stops reading at its deadline and answers -4 within half the limit
// more, holding no more than a read's worth of the file meanwhile.
inline constexpr double kDeadlineSecondsBound = 1.5;
inline constexpr double kDeadlineMemoryBoundMiB = 64;

// Returns the verdicts on the calls of the deadline case: the median of their
// times, and the largest growth of the host's peak memory during one.
inline std::vector<Verdict> deadline_verdicts(const DeadlineCase& c, const std::vector<double>& seconds,
                                              double largest_growth, const char* memory_kind) {
  const std::string calls = std::to_string(seconds.size()) + " calls, each in a fresh process";
  return {{std::string("deadline: ") + c.name + " answers -4, seconds (median)",
           seconds.empty() ? HUGE_VAL : median(seconds), kDeadlineSecondsBound, calls},
          {"deadline: the same call, peak memory above the host's, MiB (largest)",
           largest_growth < 0 ? HUGE_VAL : largest_growth / kMiB, kDeadlineMemoryBoundMiB,
           calls + "; " + memory_kind}};
}

}  // namespace tekvo::bench

#endif
