// These are the arguments the composition benchmarks compose: arguments that
// can never fit a command line, which composing refuses (both hosts), and the
// longest parameters that fit one (the Windows host, where the DLL starts the
// tool by a command line). Each host gives the code page it composes in.
#ifndef TEKVO_BENCH_COMPOSITION_CASES_H
#define TEKVO_BENCH_COMPOSITION_CASES_H

#include <cstddef>
#include <string>
#include <vector>

#include "compose_tool_parameters.h"

namespace tekvo::bench {

// The room a command line leaves the parameters when the tool's full path has
// 40 units: the quotes around it, a blank and the NUL take four more.
inline constexpr std::size_t kParametersRoom = kCommandLineLimit - 4 - 40;

struct RefusalCase {
  std::string name;
  std::string argument;
};

// Returns arguments of 10 MB and 100 MB (64 KiB and 256 KiB in a smoke run),
// of plain text and of double quotes only.
inline std::vector<RefusalCase> refusal_cases(bool smoke) {
  std::vector<RefusalCase> cases;
  for (const std::size_t megabytes : {std::size_t{10}, std::size_t{100}}) {
    const std::size_t size = smoke ? megabytes * 6 * 1024 : megabytes * 1000 * 1000;
    const std::string label = smoke ? std::to_string(size / 1024) + " KiB" : std::to_string(megabytes) + " MB";
    cases.push_back({"a " + label + " argument of plain text", std::string(size, 'a')});
    cases.push_back({"a " + label + " argument of double quotes", std::string(size, '"')});
  }
  return cases;
}

// Tells whether composing the argument for get_nsrjbxx_ukey within
// kParametersRoom is refused as too long.
inline bool refuses(const std::string& argument, const CodePage& code_page) {
  const char* const arguments[] = {argument.c_str()};
  WideText parameters;
  return compose_tool_parameters({"get_nsrjbxx_ukey", 1, arguments, nullptr}, kParametersRoom, code_page,
                                 parameters) == Composition::too_long;
}

// Tells whether composing `arguments` for get_nsrzsxx within `most` units
// succeeds, and puts the parameters' length in `length`.
inline bool composes(const std::vector<std::string>& arguments, std::size_t most, const CodePage& code_page,
                     std::size_t& length) {
  const char* pointers[4] = {};
  for (std::size_t i = 0; i < arguments.size(); ++i) pointers[i] = arguments[i].c_str();
  WideText parameters;
  const bool composed = compose_tool_parameters({"get_nsrzsxx", arguments.size(), pointers, nullptr}, most,
                                                code_page, parameters) == Composition::composed;
  length = parameters.size();
  return composed;
}

// Returns four arguments as long as they can be while their parameters still
// fit kParametersRoom: words, blanks, double quotes and runs of backslashes
// before them and at the end, which quoting escapes and doubles.
inline std::vector<std::string> longest_fitting_arguments(const CodePage& code_page) {
  const std::string piece = "ab \\\\\"cd\\\\ \\";
  std::vector<std::string> arguments(4);
  std::size_t length = 0;
  for (std::size_t pieces = 1;; ++pieces) {
    std::vector<std::string> longer(4);
    for (std::string& argument : longer) {
      for (std::size_t i = 0; i < pieces; ++i) argument += piece;
    }
    if (!composes(longer, kParametersRoom, code_page, length)) break;
    arguments = longer;
  }
  // Then the arguments grow one character at a time, until one more would
  // not fit.
  for (std::size_t i = 0;; i = (i + 1) % 4) {
    std::vector<std::string> longer = arguments;
    longer[i] += 'x';
    if (!composes(longer, kParametersRoom, code_page, length)) break;
    arguments = longer;
  }
  return arguments;
}

// Converts `arguments` alone into `room`, as composing converts them; returns
// the units.
inline std::size_t convert_arguments(const std::vector<std::string>& arguments, const CodePage& code_page,
                                     std::vector<char16_t>& room) {
  std::size_t units = 0;
  for (const std::string& argument : arguments) {
    units += code_page.convert(argument.c_str(), argument.size(), room.data(), room.size());
  }
  return units;
}

}  // namespace tekvo::bench

#endif
