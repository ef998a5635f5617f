// These native benchmarks time the core over the POSIX layer, each against
// its baseline in the same run, the runs alternating:
//   collection  - the answer reader over files in the page cache, against
//                 read() in large blocks + memchr, against the obvious
//                 std::ifstream + std::getline, and against the bare reads
//                 any reader must make; and its peak resident memory, taken
//                 in a fresh process per file;
//   deadline    - a call through the library's exports with a wait limit
//                 whose result file takes far longer to read than the limit:
//                 its time and the growth of its peak resident memory, in a
//                 fresh process per call.
//
//   tekvo_bench --dir DIRECTORY [--smoke] [--runs N] [--only deadline] [benchmark flags]
// DIRECTORY receives the result files (the caller deletes it). --smoke uses
// tiny sizes and only checks that everything works: verdicts are printed but
// do not fail the run. Otherwise the exit status is 1 when a verdict fails.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "baselines.h"
#include "collect_result.h"
#include "collection_cases.h"
#include "comparison.h"
#include "compose_cases.h"
#include "composition_cases.h"
#include "platform/platform.h"
#include "tekvo_DLL.h"
#include "verdicts.h"

namespace tekvo::bench {
namespace {

// Returns the library's answer for the file at `path`, as library_answer_of
// gives it.
std::size_t library_answer(const std::string& path, AnswerCheck check) {
  const platform::Handle file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  return library_answer_of(file, check);
}

std::size_t library_presence(const std::string& path) { return library_answer(path, AnswerCheck::presence); }

// Reads into `buffer` with read(); returns the bytes read, 0 at the end or on
// failure.
std::size_t read_some(int fd, char* buffer, std::size_t capacity) {
  const ssize_t got = read(fd, buffer, capacity);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t read_memchr_baseline(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::size_t lines =
      count_lines_in_blocks([fd](char* buffer, std::size_t capacity) { return read_some(fd, buffer, capacity); });
  close(fd);
  return lines;
}

std::size_t first_read_baseline(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::size_t got = first_read([fd](char* buffer, std::size_t capacity) { return read_some(fd, buffer, capacity); });
  close(fd);
  return got;
}

std::size_t read_into_block_baseline(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  fstat(fd, &status);
  const auto size = static_cast<std::size_t>(status.st_size) + 1;
  char* block = static_cast<char*>(std::malloc(size));
  const std::size_t filled =
      read_into_block(block, size, [fd](char* buffer, std::size_t capacity) { return read_some(fd, buffer, capacity); });
  close(fd);
  std::free(block);
  return filled;
}

// Returns the readers of one case, by the names their timings go under: the
// library, the bare read it is held to or compared with most closely, then
// the others.
std::vector<std::pair<const char*, std::size_t (*)(const std::string&)>> readers(const CollectionCase& c) {
  std::vector<std::pair<const char*, std::size_t (*)(const std::string&)>> order{{"library", library_presence}};
  if (c.one_line()) order.push_back({"fresh_block", read_into_block_baseline});
  if (c.starts_empty()) order.push_back({"first_read", first_read_baseline});
  order.push_back({"read_memchr", read_memchr_baseline});
  order.push_back({"getline", getline_baseline});
  return order;
}

// Collects the time per iteration of every run, by name up to its '#'.
class TimingCollector final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string& name = run.run_name.function_name;
      seconds[name.substr(0, name.find('#'))].push_back(run.real_accumulated_time /
                                                         static_cast<double>(run.iterations));
    }
  }
  std::map<std::string, std::vector<double>> seconds;
};

// Returns a figure of this process's memory, in bytes, from the kernel's
// status of it: `field` is "VmHWM" for the high-water mark of the resident
// memory, "VmRSS" for what is resident now. (getrusage would also count the
// memory of the parent that forked it.)
double own_memory(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  const std::string format = std::string(field) + ": %lf kB";
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, format.c_str(), &kib) == 1) break;
  }
  std::fclose(status);
  return kib * 1024;
}

double own_peak_memory() { return own_memory("VmHWM"); }

// Runs `--peak-memory CASE` in a fresh process and returns its peak resident
// memory in bytes; 0 when it failed or found the wrong answer.
double peak_memory(const std::string& directory, const std::string& name, bool smoke) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --dir '" + directory +
                              "' --peak-memory " + name + (smoke ? " --smoke" : "");
  std::FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return 0;
  double bytes = 0;
  if (std::fscanf(child, "%lf", &bytes) != 1) bytes = 0;
  return pclose(child) == 0 ? bytes : 0;
}

// Makes the call of the deadline case through the exports, in a working
// directory of its own under `directory` whose result file it writes first,
// and prints its seconds and how far the peak resident memory rose above what
// was resident before it. Returns 0 when the call answered -4 and deleted the
// file.
int deadline_call(const std::string& directory, bool smoke) {
  const DeadlineCase c = deadline_case(smoke);
  const std::filesystem::path working = directory + "/deadline";
  const std::filesystem::path file = working / "data" / "temp.log";
  std::filesystem::create_directories(working / "data");
  std::ofstream(file, std::ios::binary) << kDeadlineFirstLine;
  std::filesystem::resize_file(file, c.file_size);
  std::filesystem::current_path(working);
  // The notice goes to standard output, which the parent reads the figures
  // from: it goes to /dev/null instead.
  std::fflush(stdout);
  const int output = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  const double resident = own_memory("VmRSS");
  tekvo_set_wait_limit(c.limit_milliseconds);
  const auto start = std::chrono::steady_clock::now();
  char* const answer = get_nsrjbxx("91110000600037341L", "2026");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double growth = own_peak_memory() - resident;
  dup2(output, STDOUT_FILENO);
  close(null);
  close(output);
  const bool right = std::strcmp(answer, R"({"code": "-4"})") == 0 && !std::filesystem::exists(file);
  std::free(answer);
  std::printf("%.6f %.0f\n", took.count(), growth);
  return right ? 0 : 1;
}

// Runs the deadline case's call in `runs` fresh processes and returns its
// verdicts; `all_work` turns false when a call did not answer -4.
std::vector<Verdict> deadline_speed_and_memory(const std::string& directory, bool smoke, int runs, bool& all_work) {
  std::vector<double> seconds;
  double largest_growth = 0;
  for (int r = 0; r < runs; ++r) {
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --dir '" + directory +
                                "' --deadline-call" + (smoke ? " --smoke" : "");
    std::FILE* child = popen(command.c_str(), "r");
    double took = 0;
    double growth = 0;
    const bool read = child != nullptr && std::fscanf(child, "%lf %lf", &took, &growth) == 2;
    const bool right = child != nullptr && pclose(child) == 0 && read;
    if (!right) {
      std::fprintf(stderr, "tekvo_bench: the deadline call did not answer -4\n");
      all_work = false;
      largest_growth = -1;
      continue;
    }
    seconds.push_back(took);
    if (largest_growth >= 0) largest_growth = std::max(largest_growth, growth);
  }
  return deadline_verdicts(deadline_case(smoke), seconds, largest_growth, "peak resident memory");
}

struct Options {
  std::string directory;
  std::string peak_memory_case;
  std::string only;  // "deadline": that part alone; all when empty
  bool deadline_call = false;
  bool smoke = false;
  int runs = 0;
};

Options parse_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      options.directory = argv[++i];
    } else if (a == "--peak-memory" && i + 1 < argc) {
      options.peak_memory_case = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      options.runs = std::atoi(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (a == "--deadline-call") {
      options.deadline_call = true;
    } else if (a == "--smoke") {
      options.smoke = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (options.runs <= 0) options.runs = options.smoke ? 2 : 11;
  return options;
}

int run(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (options.directory.empty()) {
    std::fprintf(stderr, "usage: tekvo_bench --dir DIRECTORY [--smoke] [--runs N] [--only deadline]\n");
    return 2;
  }
  if (options.deadline_call) return deadline_call(options.directory, options.smoke);
  bool all_work = true;
  // The deadline's calls run first, in fresh processes, while this one is
  // still small.
  const std::vector<Verdict> deadline =
      deadline_speed_and_memory(options.directory, options.smoke, options.smoke ? 1 : 5, all_work);
  if (options.only == "deadline") {
    const bool passed = print_verdicts("Native: a call past its deadline", deadline, !options.smoke);
    if (!all_work) return 1;
    return options.smoke || passed ? 0 : 1;
  }
  const std::vector<CollectionCase> cases = collection_cases(options.smoke);

  if (!options.peak_memory_case.empty()) {
    for (const CollectionCase& c : cases) {
      if (c.name == options.peak_memory_case) {
        if (library_answer(case_path(options.directory, c), AnswerCheck::length) != c.answer_length()) return 1;
        std::printf("%.0f\n", own_peak_memory());
        return 0;
      }
    }
    return 2;
  }

  std::vector<Verdict> memory;
  for (const CollectionCase& c : cases) {
    const std::string path = case_path(options.directory, c);
    if (!ensure_case_file(path, c)) {
      std::fprintf(stderr, "tekvo_bench: cannot write %s\n", path.c_str());
      return 1;
    }
    const double peak = peak_memory(options.directory, c.name, options.smoke);
    if (peak == 0) {
      std::fprintf(stderr, "tekvo_bench: %s: the library's answer is wrong\n", c.name);
      all_work = false;
    }
    // A file of one line must not hold the answer twice; any other may hold
    // the answer and the line being read.
    const double line = static_cast<double>(c.longest_line());
    const double bound = (c.one_line() ? 1.25 * line : 2 * line) + 8 * kMiB;
    char detail[96];
    std::snprintf(detail, sizeof detail, "longest line %.2f MiB", line / kMiB);
    memory.push_back({std::string(c.name) + ": peak resident MiB", peak / kMiB, bound / kMiB, detail});
  }

  // Each run repeats often enough to cover a few hundred MiB.
  const auto repeats = [&](std::uint64_t bytes) {
    return static_cast<benchmark::IterationCount>(std::max<std::uint64_t>(1, 256 * kMiB / std::max<std::uint64_t>(bytes, 1)));
  };
  for (int r = 0; r < options.runs; ++r) {
    for (const CollectionCase& c : cases) {
      const std::string path = case_path(options.directory, c);
      const std::string stem = std::string("collection/") + c.name + "/";
      const std::string suffix = "#" + std::to_string(r);
      // The answer rule stops a file that starts with an empty line at once.
      const benchmark::IterationCount n = options.smoke ? 4 : repeats(c.starts_empty() ? kMiB : c.size());
      for (const auto& [reader, read] : in_turn(r, readers(c))) {
        benchmark::RegisterBenchmark((stem + reader + suffix).c_str(),
                                     [path, read = read](benchmark::State& state) {
                                       for (auto _ : state) benchmark::DoNotOptimize(read(path));
                                     })->Iterations(n)->UseRealTime()->Unit(benchmark::kMillisecond);
      }
    }
  }
  // Composition: refusing each argument that can never fit is timed against
  // one length-only conversion pass over it, both in UTF-8, which a native
  // host passes. The longest parameters that fit are the Windows host's
  // alone: natively the tool gets its arguments as they are, by no command
  // line.
  const std::vector<RefusalCase> refusals = refusal_cases(options.smoke);
  for (int r = 0; r < options.runs; ++r) {
    const std::string suffix = "#" + std::to_string(r);
    for (std::size_t i = 0; i < refusals.size(); ++i) {
      const std::string stem = "refusal/" + std::to_string(i) + "/";
      const std::string* const argument = &refusals[i].argument;
      const std::vector<std::pair<std::string, std::function<std::size_t()>>> order{
          {"library", [argument] { return refuses(*argument, test::kUtf8CodePage) ? 0 : 1; }},
          // The pass runs over the argument as a host hands it over, to its
          // NUL.
          {"conversion",
           [argument] { return test::kUtf8CodePage.utf16_length(argument->c_str(), std::strlen(argument->c_str())); }}};
      for (const auto& [who, work] : in_turn(r, order)) {
        benchmark::RegisterBenchmark((stem + who + suffix).c_str(),
                                     [work = work](benchmark::State& state) {
                                       for (auto _ : state) benchmark::DoNotOptimize(work());
                                     })->Iterations(who == "library" ? 1000 : 3)->UseRealTime();
      }
    }
  }

  benchmark::Initialize(&argc, argv);
  TimingCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  std::vector<Verdict> speed;
  for (const CollectionCase& c : cases) {
    const std::string stem = std::string("collection/") + c.name + "/";
    const auto runs = [&](const char* reader) { return collector.seconds[stem + reader]; };
    const ReaderTimings timings{runs("library"), runs("read_memchr"), runs("getline"), runs("first_read"),
                                runs("fresh_block")};
    for (Verdict& v : collection_verdicts(c, timings, kNativeHost)) speed.push_back(std::move(v));
  }

  for (std::size_t i = 0; i < refusals.size(); ++i) {
    const std::string stem = "refusal/" + std::to_string(i) + "/";
    speed.push_back(refusal_verdict(refusals[i].name,
                                    {collector.seconds[stem + "library"], collector.seconds[stem + "conversion"]}));
  }

  const bool memory_passed = print_verdicts("Native: peak resident memory of one collection", memory, !options.smoke);
  const bool speed_passed = print_verdicts("Native: time ratios (medians)", speed, !options.smoke);
  const bool deadline_passed = print_verdicts("Native: a call past its deadline", deadline, !options.smoke);
  if (!all_work) return 1;
  if (options.smoke) return 0;
  return memory_passed && speed_passed && deadline_passed ? 0 : 1;
}

}  // namespace
}  // namespace tekvo::bench

int main(int argc, char** argv) { return tekvo::bench::run(argc, argv); }
