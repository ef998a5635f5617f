// The bindings for other languages against the operation table: each
// binding's raw declarations and wrappers name every operation once, with its
// number of arguments, and each wrapper calls the export of its own name with
// all its arguments. The bindings name their arguments a1 to a4, so a count of
// those names is the argument count in any of the languages.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "query_operations.h"

namespace {

using Counts = std::map<std::string, std::size_t>;

std::string read_source(const std::string& relative_path) {
  std::ifstream file(std::string(TEKVO_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::size_t argument_count(const std::string& list) {
  static const std::regex argument_name(R"(\ba[1-9]\b)");
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(list.begin(), list.end(), argument_name), std::sregex_iterator()));
}

Counts table_counts() {
  Counts counts;
  for (const tekvo::QueryOperation& operation : tekvo::kQueryOperations)
    counts[operation.name] = operation.argument_count;
  return counts;
}

// One kind of declaration in a binding: a pattern whose group 1 is the name
// and group 2 the argument list (or the count, in a table of the binding's
// own); for a wrapper, group 3 the export it calls and group 4 the arguments
// it passes.
enum class ArgumentList { kNames, kCount };

struct Declarations {
  const char* what;
  const char* pattern;
  ArgumentList argument_list;
  bool calls_export;
};

struct Binding {
  const char* file;
  std::vector<Declarations> declarations;
};

const Binding kBindings[] = {
    {"bindings/pascal/TekvoDLL.pas",
     {{"raw declaration", R"re(\nfunction (\w+)\(([^)]*): PAnsiChar\): PAnsiChar; cdecl; external TekvoLibrary;)re", ArgumentList::kNames, false},
      {"wrapper declaration", R"re(\n    class function (\w+)\(([^)]*): PAnsiChar\): AnsiString;)re", ArgumentList::kNames, false},
      {"wrapper",
       R"re(class function Tekvo\.(\w+)\(([^)]*)\): AnsiString;\s*begin\s*Result := TakeAnswer\(TekvoDLL\.(\w+)\(([^)]*)\)\);\s*end;)re",
       ArgumentList::kNames, true}}},
    {"bindings/csharp/Tekvo.cs",
     {{"P/Invoke declaration",
       R"re(\[DllImport\(Library, CallingConvention = CallingConvention\.Cdecl[^\]]*\)\]\s*internal static extern IntPtr (\w+)\(([^)]*)\);)re",
       ArgumentList::kNames, false},
      {"wrapper",
       R"re(public static string (\w+)\(([^)]*)\)\s*\{\s*return Take\(NativeMethods\.(\w+)\(([^)]*)\), text\);\s*\})re",
       ArgumentList::kNames, true}}},
    {"bindings/python/tekvo_dll.py", {{"row of OPERATIONS", R"re(\n    \("(\w+)", (\d)\),)re", ArgumentList::kCount, false}}},
    {"bindings/node/index.js", {{"row of OPERATIONS", R"re(\n  \['(\w+)', (\d)\],)re", ArgumentList::kCount, false}}},
    {"bindings/node/index.d.ts", {{"declaration in Operations", R"re(\n  (\w+)\(([^)]*)\): R;)re", ArgumentList::kNames, false}}},
};

TEST(BindingOperations, EachBindingHasEveryOperationWithItsArgumentCount) {
  const Counts table = table_counts();
  for (const Binding& binding : kBindings) {
    const std::string text = read_source(binding.file);
    ASSERT_FALSE(text.empty()) << binding.file;
    for (const Declarations& kind : binding.declarations) {
      SCOPED_TRACE(std::string(binding.file) + ", " + kind.what);
      Counts found;
      const std::regex pattern(kind.pattern);
      for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
        const std::string name = (*match)[1];
        const std::string list = (*match)[2];
        const std::size_t count = kind.argument_list == ArgumentList::kCount ? std::stoul(list) : argument_count(list);
        EXPECT_TRUE(found.emplace(name, count).second) << name << " twice";
        if (kind.calls_export) {
          EXPECT_EQ((*match)[3], name) << "the wrapper " << name << " calls another export";
          EXPECT_EQ(argument_count((*match)[4]), count) << "the wrapper " << name << " passes another number of arguments";
        }
      }
      EXPECT_EQ(found, table);
    }
  }
}

}  // namespace
