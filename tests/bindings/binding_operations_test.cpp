// These tests hold the bindings for other languages against the operation
// table: each binding's raw declarations and wrappers name every operation
// once, with its arguments, and each wrapper calls the export of its own name
// with all its arguments in order. The bindings name their arguments a1 to a4,
// so those names in a list are the arguments in any of the languages. The wait
// limit, outside the table, is declared once in each binding, with one argument
// of the language's unsigned (or 32-bit) type, and its wrapper passes it on.
//
// The VBA module has no host on this machine, so its text is held to more:
// each stdcall export declared once in each branch of #If VBA7 with the
// branch's pointer type, the kernel32 declarations in the shapes Windows
// has, and the release of the block on every path of the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "query_operations.h"
#include "read_file.h"

namespace {

using Counts = std::map<std::string, std::size_t>;

std::string read_source(const std::string& relative_path) {
  return tekvo::test::read_file(std::string(TEKVO_SOURCE_DIR) + "/" + relative_path);
}

std::vector<std::string> matches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::vector<std::string> found;
  for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
    found.push_back((*match)[group]);
  return found;
}

// Returns the numbers of the argument names in a list, in their order: {1, 2}
// for "string a1, string a2".
std::vector<int> argument_numbers(const std::string& list) {
  static const std::regex argument_name(R"(\ba([1-9])\b)");
  std::vector<int> numbers;
  for (const std::string& digit : matches(list, argument_name, 1)) numbers.push_back(std::stoi(digit));
  return numbers;
}

// Returns the argument count of a list that names a1 to an in order, or -1.
int ordered_argument_count(const std::string& list) {
  const std::vector<int> numbers = argument_numbers(list);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != static_cast<int>(i) + 1) return -1;
  return static_cast<int>(numbers.size());
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

Counts table_counts() {
  Counts counts;
  for (const tekvo::QueryOperation& operation : tekvo::kQueryOperations)
    counts[operation.name] = operation.argument_count;
  return counts;
}

// A Declarations row describes one kind of declaration in a binding: a pattern
// whose group 1 is the name and group 2 the argument list (or the count, in a
// table of the binding's own); for a wrapper, group 3 the export it calls and
// group 4 the arguments it passes. Each argument of a list matches `argument`.
enum class ArgumentList { kNames, kCount };

struct Declarations {
  const char* what;
  const char* pattern;
  ArgumentList argument_list;
  bool calls_export;
  const char* argument;
};

struct Binding {
  const char* file;
  std::vector<Declarations> declarations;
};

// The Declares of the VBA module differ between its two branches and are held
// by VbaModule below; its public functions are in the table.
const Binding kBindings[] = {
    {"bindings/pascal/TekvoDLL.pas",
     {{"raw declaration", R"re(\nfunction (\w+)\(([^)]*): PAnsiChar\): PAnsiChar; cdecl; external TekvoLibrary;)re",
       ArgumentList::kNames, false, R"(a\d)"},
      {"wrapper declaration", R"re(\n    class function (\w+)\(([^)]*): PAnsiChar\): AnsiString;)re", ArgumentList::kNames,
       false, R"(a\d)"},
      {"wrapper",
       R"re(class function Tekvo\.(\w+)\(([^)]*): PAnsiChar\): AnsiString;\s*begin\s*Result := TakeAnswer\(TekvoDLL\.(\w+)\(([^)]*)\)\);\s*end;)re",
       ArgumentList::kNames, true, R"(a\d)"}}},
    {"bindings/csharp/Tekvo.cs",
     {{"P/Invoke declaration",
       R"re(\[DllImport\(Library, CallingConvention = CallingConvention\.Cdecl[^\]]*\)\]\s*internal static extern IntPtr (\w+)\(([^)]*)\);)re",
       ArgumentList::kNames, false, R"(string a\d)"},
      {"wrapper",
       R"re(public static string (\w+)\(([^)]*), AnswerText text = AnswerText\.Ansi\)\s*\{\s*return Take\(NativeMethods\.(\w+)\(([^)]*)\), text\);\s*\})re",
       ArgumentList::kNames, true, R"(string a\d)"}}},
    {"bindings/python/tekvo_dll.py",
     {{"row of OPERATIONS", R"re(\n    \("(\w+)", (\d)\),)re", ArgumentList::kCount, false, nullptr}}},
    {"bindings/java/tekvo/TekvoLibrary.java",
     {{"JNA declaration", R"re(\n    Pointer (\w+)\(([^)]*)\);)re", ArgumentList::kNames, false, R"(byte\[\] a\d)"}}},
    {"bindings/java/tekvo/Tekvo.java",
     {{"String method",
       R"re(\n    public String (\w+)\(([^)]*)\) \{\s*return text\(take\(library\.(\w+)\(((?:[^()]|\(\w+\))*)\)\)\);\s*\})re",
       ArgumentList::kNames, true, R"(String a\d)"},
      {"byte[] method", R"re(\n    public byte\[\] (\w+)\(([^)]*)\) \{\s*return take\(library\.(\w+)\(((?:[^()]|\(\w+\))*)\)\);\s*\})re",
       ArgumentList::kNames, true, R"(byte\[\] a\d)"}}},
    {"bindings/vba/TekvoDLL.bas",
     {{"public function",
       R"re(\nPublic Function (\w+)\(([^)]*)\) As String\r\n    \1 = TakeAnswer\(Raw_(\w+)\(([^)]*)\)\)\r\nEnd Function)re",
       ArgumentList::kNames, true, R"(ByVal a\d As String)"}}},
    {"bindings/node/index.js",
     {{"row of OPERATIONS", R"re(\n  \['(\w+)', (\d)\],)re", ArgumentList::kCount, false, nullptr}}},
    {"bindings/node/index.d.ts",
     {{"declaration in Operations", R"re(\n  (\w+)\(([^)]*)\): R;)re", ArgumentList::kNames, false, R"(a\d: Argument)"}}},
};

// Returns every declaration of the kind in the text, by name, with its
// argument count.
Counts declared(const std::string& text, const Declarations& kind) {
  Counts found;
  const std::regex pattern(kind.pattern);
  for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
    const std::string name = (*match)[1];
    const std::string list = (*match)[2];
    int count = kind.argument_list == ArgumentList::kCount ? std::stoi(list) : ordered_argument_count(list);
    EXPECT_GE(count, 0) << name << ": the arguments are not named a1, a2, ... in order: " << list;
    if (kind.argument != nullptr) {
      const std::regex argument(kind.argument);
      for (const std::string& each : split(list, ", "))
        EXPECT_TRUE(std::regex_match(each, argument)) << name << ": the argument \"" << each << "\" is not "
                                                      << kind.argument;
    }
    EXPECT_TRUE(found.emplace(name, static_cast<std::size_t>(count)).second) << name << " twice";
    if (kind.calls_export) {
      EXPECT_EQ((*match)[3], name) << "the wrapper " << name << " calls another export";
      EXPECT_EQ(ordered_argument_count((*match)[4]), count)
          << "the wrapper " << name << " does not pass its arguments in order: " << (*match)[4];
    }
  }
  return found;
}

TEST(BindingOperations, EachBindingHasEveryOperationWithItsArgumentCount) {
  const Counts table = table_counts();
  for (const Binding& binding : kBindings) {
    const std::string text = read_source(binding.file);
    ASSERT_FALSE(text.empty()) << binding.file;
    for (const Declarations& kind : binding.declarations) {
      SCOPED_TRACE(std::string(binding.file) + ", " + kind.what);
      EXPECT_EQ(declared(text, kind), table);
    }
  }
}

// A WaitLimitDeclaration is one declaration of the wait limit in a binding:
// `shape` matches it as it must be, with its one argument (and for a wrapper,
// the call of the export with that argument); `any` matches every declaration
// of the name, whatever its shape, so that a second one is found.
struct WaitLimitDeclaration {
  const char* what;
  const char* shape;
  const char* any;
};

struct WaitLimitBinding {
  const char* file;
  std::vector<WaitLimitDeclaration> declarations;
};

// The VBA module's Declares are held by VbaModule below, with the others.
const WaitLimitBinding kWaitLimitBindings[] = {
    {"include/tekvo_DLL.hpp",
     {{"wrapper",
       R"re(\ninline unsigned long set_wait_limit\(unsigned long (\w+)\) noexcept \{\s*return ::tekvo_set_wait_limit\(\1\);\s*\})re",
       R"re(\n[^\n;]*\bset_wait_limit\([^)\n]*\w \w)re"}}},
    {"bindings/pascal/TekvoDLL.pas",
     {{"raw declaration",
       R"re(\nfunction tekvo_set_wait_limit\((\w+): LongWord\): LongWord; cdecl; external TekvoLibrary;)re",
       R"re(\bfunction tekvo_set_wait_limit\b)re"},
      {"wrapper declaration", R"re(\n    class function set_wait_limit\((\w+): LongWord\): LongWord;)re",
       R"re(\bclass function set_wait_limit\b)re"},
      {"wrapper",
       R"re(\nclass function Tekvo\.set_wait_limit\((\w+): LongWord\): LongWord;\s*begin\s*Result := TekvoDLL\.tekvo_set_wait_limit\(\1\);\s*end;)re",
       R"re(\bclass function Tekvo\.set_wait_limit\b)re"}}},
    {"bindings/csharp/Tekvo.cs",
     {{"P/Invoke declaration",
       R"re(\[DllImport\(Library, CallingConvention = CallingConvention\.Cdecl[^\]]*\)\]\s*internal static extern uint tekvo_set_wait_limit\(uint (\w+)\);)re",
       R"re(\bextern \w+ tekvo_set_wait_limit\b)re"},
      {"wrapper",
       R"re(\n        public static uint set_wait_limit\(uint (\w+)\)\s*\{\s*return NativeMethods\.tekvo_set_wait_limit\(\1\);\s*\})re",
       R"re(\bset_wait_limit\(\w+ \w+)re"}}},
    {"bindings/python/tekvo_dll.py",
     {{"ctypes declaration",
       R"re(\n        self\._set_wait_limit = self\._library\.tekvo_set_wait_limit\n        self\._set_wait_limit\.argtypes = \[ctypes\.c_ulong\]\n        self\._set_wait_limit\.restype = ctypes\.c_ulong\n)re",
       R"re(\.tekvo_set_wait_limit\b)re"},
      {"method",
       R"re(\n    def set_wait_limit\(self, (\w+)\):(?:\n(?:        .*)?)*?\n        return self\._set_wait_limit\(\1\)\n)re",
       R"re(\bdef set_wait_limit\b)re"}}},
    {"bindings/vba/TekvoDLL.bas",
     {{"public function",
       R"re(\r\nPublic Function set_wait_limit\(ByVal (\w+) As Long\) As Long\r\n(?:    .*\r\n)*?    set_wait_limit = Raw_tekvo_set_wait_limit\(\1\)\r\nEnd Function)re",
       R"re(\bFunction set_wait_limit\b)re"}}},
    {"bindings/java/tekvo/TekvoLibrary.java",
     {{"JNA declaration", R"re(\n    int tekvo_set_wait_limit\(int (\w+)\);)re", R"re(\btekvo_set_wait_limit\()re"}}},
    {"bindings/java/tekvo/Tekvo.java",
     {{"method",
       R"re(\n    public long setWaitLimit\(long (\w+)\) \{(?:\n(?:        .*)?)*?\n        return Integer\.toUnsignedLong\(library\.tekvo_set_wait_limit\(\(int\) \1\)\);\n    \})re",
       R"re(\bsetWaitLimit\(\w+ \w+)re"}}},
    {"bindings/node/index.js",
     {{"koffi declaration and function",
       R"re(\n  const (\w+) = library\.func\('uint32_t __cdecl tekvo_set_wait_limit\(uint32_t \w+\)'\);\n  dll\.setWaitLimit = named\('setWaitLimit', \(\.\.\.values\) => \1\(checkWaitLimit\(values\)\)\);)re",
       R"re(\btekvo_set_wait_limit\()re"},
      {"argument count", R"re(\nfunction checkWaitLimit\(values\) \{\n  checkCount\(values, 1, 'setWaitLimit'\);)re",
       R"re(\bfunction checkWaitLimit\b)re"}}},
    {"bindings/node/index.d.ts",
     {{"declaration in TekvoDll", R"re(\n  setWaitLimit\((\w+): number\): number;)re", R"re(\bsetWaitLimit\()re"}}},
};

TEST(BindingOperations, EachBindingDeclaresTheWaitLimitOnceWithOneArgumentAndItsWrapperCallsIt) {
  for (const WaitLimitBinding& binding : kWaitLimitBindings) {
    const std::string text = read_source(binding.file);
    ASSERT_FALSE(text.empty()) << binding.file;
    for (const WaitLimitDeclaration& declaration : binding.declarations) {
      SCOPED_TRACE(std::string(binding.file) + ", " + declaration.what);
      EXPECT_EQ(matches(text, std::regex(declaration.any)).size(), 1U) << "not declared exactly once";
      EXPECT_EQ(matches(text, std::regex(declaration.shape)).size(), 1U) << "not in the shape " << declaration.shape;
    }
  }
}

// The VBA modules must be plain ASCII with CR LF line ends (the VBA editor
// imports nothing else as a module), the module's name on the first line.
class VbaModule : public testing::Test {
 protected:
  static void expect_importable(const std::string& file, const std::string& name) {
    SCOPED_TRACE(file);
    const std::string text = read_source(file);
    EXPECT_EQ(text.rfind("Attribute VB_Name = \"" + name + "\"\r\n", 0), 0U) << "the first line names another module";
    const auto beyond_ascii = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    EXPECT_TRUE(beyond_ascii == text.end()) << "a byte beyond ASCII at offset " << (beyond_ascii - text.begin());
    EXPECT_FALSE(std::regex_search(text, std::regex("(^|[^\\r])\\n"))) << "a line end without CR";
  }

  const std::string text_ = read_source("bindings/vba/TekvoDLL.bas");
};

// A VbaDeclare is a Declare statement of the module.
struct VbaDeclare {
  bool ptr_safe;
  bool function;
  std::string name;
  std::string library;
  std::string alias;
  std::vector<std::string> parameters;  // "ByVal Type" or "ByRef Type", names left out
  std::vector<std::string> parameter_names;
  std::string result;
};

std::vector<VbaDeclare> vba_declares(const std::string& text) {
  static const std::regex statement(
      R"re((?:^|\n)(Private |Public )?Declare (PtrSafe )?(Function|Sub) (\w+) Lib "([^"]*)"(?: Alias "([^"]*)")? \(([^)]*)\)(?: As (\w+))?(?=\r\n))re");
  static const std::regex parameter(R"re((?:(ByVal|ByRef) )?(\w+) As (\w+))re");
  std::vector<VbaDeclare> declares;
  for (std::sregex_iterator match(text.begin(), text.end(), statement), end; match != end; ++match) {
    const std::smatch& m = *match;
    EXPECT_EQ(m[1], "Private ") << m[4] << ": a Declare that is not Private clashes with other modules";
    VbaDeclare declare{m[2].matched, m[3] == "Function", m[4], m[5], m[6], {}, {}, m[8]};
    for (const std::string& each : split(m[7], ", ")) {
      std::smatch p;
      EXPECT_TRUE(std::regex_match(each, p, parameter)) << declare.name << ": the parameter \"" << each << "\"";
      declare.parameters.push_back((p[1].matched ? p[1].str() : "ByRef") + " " + p[3].str());
      declare.parameter_names.push_back(p[2]);
    }
    declares.push_back(declare);
  }
  return declares;
}

// Returns a piece of the module's statements in order, without comments and
// blank lines.
std::vector<std::string> vba_statements(const std::string& body) {
  std::vector<std::string> statements;
  for (std::string line : split(body, "\r\n")) {
    line = std::regex_replace(line, std::regex(R"(^\s+|\s+$)"), "");
    if (!line.empty() && line[0] != '\'') statements.push_back(line);
  }
  return statements;
}

// Kernel32Shape gives the kernel32 functions the copy needs, in the shape of
// each branch: P stands for the branch's pointer type.
struct Kernel32Shape {
  const char* name;
  bool function;
  std::vector<std::string> parameters;
  const char* result;
};

const Kernel32Shape kKernel32Shapes[] = {
    {"lstrlenA", true, {"ByVal P"}, "Long"},
    {"RtlMoveMemory", false, {"ByRef Any", "ByVal P", "ByVal P"}, ""},
    {"GetProcessHeap", true, {}, "P"},
    {"HeapFree", true, {"ByVal P", "ByVal Long", "ByVal P"}, "Long"},
};

std::string with_pointer_type(const std::string& type, const std::string& pointer) {
  return std::regex_replace(type, std::regex(R"(\bP\b)"), pointer);
}

// Expects the Declares of one branch: each twin once, aliased as
// <name>_stdcall, with the table's arguments, each ByVal String, returning the
// pointer type; the wait limit's twin once, ByVal Long to Long (its unsigned
// long is 32 bits in both bitnesses); each kernel32 function once, in its
// shape; PtrSafe exactly in VBA7.
void expect_branch_declares(const std::string& branch, bool vba7) {
  SCOPED_TRACE(vba7 ? "#If VBA7 branch" : "#Else branch");
  const std::string pointer = vba7 ? "LongPtr" : "Long";
  if (!vba7) {
    EXPECT_EQ(branch.find("LongPtr"), std::string::npos) << "LongPtr outside VBA7";
    EXPECT_EQ(branch.find("PtrSafe"), std::string::npos) << "PtrSafe outside VBA7";
  }
  Counts twins;
  int wait_limits = 0;
  std::map<std::string, int> kernel32;
  for (const VbaDeclare& declare : vba_declares(branch)) {
    EXPECT_EQ(declare.ptr_safe, vba7) << declare.name << (vba7 ? ": no PtrSafe" : ": PtrSafe");
    if (declare.library == "tekvo_DLL.dll" && declare.alias == "tekvo_set_wait_limit_stdcall") {
      ++wait_limits;
      EXPECT_EQ(declare.name, "Raw_tekvo_set_wait_limit") << "set_wait_limit calls Raw_tekvo_set_wait_limit";
      EXPECT_TRUE(declare.function) << declare.name;
      EXPECT_EQ(declare.parameters, std::vector<std::string>{"ByVal Long"}) << declare.name;
      EXPECT_EQ(declare.result, "Long") << declare.name;
    } else if (declare.library == "tekvo_DLL.dll") {
      static const std::regex twin(R"((\w+)_stdcall)");
      std::smatch alias;
      ASSERT_TRUE(std::regex_match(declare.alias, alias, twin)) << declare.name << ": aliased as \"" << declare.alias
                                                                << "\", not a stdcall export";
      const std::string operation = alias[1];
      EXPECT_EQ(declare.name, "Raw_" + operation) << "the public function " << operation << " calls Raw_" << operation;
      EXPECT_TRUE(declare.function) << declare.name;
      EXPECT_EQ(declare.result, pointer) << declare.name << ": the block's pointer";
      std::string names;
      for (std::size_t i = 0; i < declare.parameters.size(); ++i) {
        EXPECT_EQ(declare.parameters[i], "ByVal String") << declare.name << ", " << declare.parameter_names[i];
        names += declare.parameter_names[i] + " ";
      }
      const int count = ordered_argument_count(names);
      EXPECT_EQ(count, static_cast<int>(declare.parameters.size())) << declare.name << ": arguments " << names;
      EXPECT_TRUE(twins.emplace(operation, static_cast<std::size_t>(count)).second) << operation << " twice";
    } else if (declare.library == "kernel32") {
      ++kernel32[declare.name];
      bool known = false;
      for (const Kernel32Shape& shape : kKernel32Shapes) {
        if (declare.name != shape.name) continue;
        known = true;
        EXPECT_EQ(declare.function, shape.function) << declare.name;
        std::vector<std::string> parameters;
        for (const std::string& parameter : shape.parameters) parameters.push_back(with_pointer_type(parameter, pointer));
        EXPECT_EQ(declare.parameters, parameters) << declare.name;
        EXPECT_EQ(declare.result, with_pointer_type(shape.result, pointer)) << declare.name;
        EXPECT_TRUE(declare.alias.empty()) << declare.name;
      }
      EXPECT_TRUE(known) << "kernel32's " << declare.name << " is not one the copy needs";
    } else {
      ADD_FAILURE() << declare.name << ": a Declare of " << declare.library;
    }
  }
  EXPECT_EQ(twins, table_counts());
  EXPECT_EQ(wait_limits, 1) << "tekvo_set_wait_limit_stdcall not declared once";
  for (const Kernel32Shape& shape : kKernel32Shapes) EXPECT_EQ(kernel32[shape.name], 1) << shape.name;
}

TEST_F(VbaModule, ImportsIntoTheEditor) {
  expect_importable("bindings/vba/TekvoDLL.bas", "TekvoDLL");
  expect_importable("examples/vba/QueryExample.bas", "QueryExample");
}

TEST_F(VbaModule, DeclaresEachStdcallExportOnceInEachBranch) {
  static const std::regex branches(R"re(#If VBA7 Then\r\n([\s\S]*?)#Else\r\n([\s\S]*?)#End If)re");
  std::string vba7;
  std::string other;
  for (std::sregex_iterator match(text_.begin(), text_.end(), branches), end; match != end; ++match) {
    vba7 += (*match)[1];
    other += (*match)[2];
  }
  const std::string outside = std::regex_replace(text_, branches, "");
  EXPECT_TRUE(vba_declares(outside).empty()) << "a Declare outside #If VBA7 ... #Else ... #End If";
  for (const std::string& statement : vba_statements(outside))
    EXPECT_EQ(statement.find("LongPtr"), std::string::npos) << "LongPtr outside VBA7: " << statement;
  expect_branch_declares(vba7, true);
  expect_branch_declares(other, false);
}

// TakeAnswer releases the block on every path: its only handler covers every
// statement after the declarations up to the handler's label, no statement
// leaves the function or jumps elsewhere, and after the label only reads of
// Err come before HeapFree, and only the raising of the saved error after it.
TEST_F(VbaModule, ReleasesTheBlockOnEveryPathOfTheCopy) {
  static const std::regex copy(
      R"re(\r\n#If VBA7 Then\r\nPrivate Function TakeAnswer\(ByVal (\w+) As LongPtr\) As String\r\n#Else\r\nPrivate Function TakeAnswer\(ByVal \1 As Long\) As String\r\n#End If\r\n([\s\S]*?)\r\nEnd Function)re");
  std::smatch function;
  ASSERT_TRUE(std::regex_search(text_, function, copy)) << "no TakeAnswer(ByVal p As LongPtr / Long) As String";
  EXPECT_EQ(matches(text_, std::regex("Function TakeAnswer\\(")).size(), 2U) << "another TakeAnswer";
  const std::string block = function[1];
  const std::vector<std::string> statements = vba_statements(function[2]);

  std::size_t at = 0;
  while (at < statements.size() && statements[at].rfind("Dim ", 0) == 0) ++at;
  std::smatch handler;
  ASSERT_LT(at, statements.size());
  ASSERT_TRUE(std::regex_match(statements[at], handler, std::regex(R"(On Error GoTo (\w+))")))
      << "the first statement after the declarations is \"" << statements[at] << "\", not On Error GoTo";
  const std::string label = handler[1].str() + ":";
  const std::size_t handler_at = at;

  static const std::regex leaves(R"((^|\bThen )(Exit\b|GoTo\b|Resume\b|Stop$|Return$|End$|On Error\b))");
  std::size_t label_at = statements.size();
  for (std::size_t i = handler_at + 1; i < statements.size(); ++i) {
    EXPECT_FALSE(std::regex_search(statements[i], leaves)) << "\"" << statements[i] << "\" leaves the path";
    if (statements[i] == label) {
      EXPECT_EQ(label_at, statements.size()) << "a second " << label;
      label_at = i;
    }
  }
  ASSERT_LT(label_at, statements.size()) << "no label " << label;

  std::string copying;
  for (std::size_t i = handler_at + 1; i < label_at; ++i) copying += statements[i] + "\n";
  EXPECT_NE(copying.find("lstrlenA(" + block + ")"), std::string::npos) << "the length not by lstrlenA";
  EXPECT_NE(copying.find("RtlMoveMemory "), std::string::npos) << "the bytes not by RtlMoveMemory";
  EXPECT_TRUE(std::regex_search(copying, std::regex(R"(StrConv\(\w+, vbUnicode\))"))) << "no StrConv(bytes, vbUnicode)";
  EXPECT_EQ(copying.find("HeapFree"), std::string::npos) << "a release before the handler's label";
  EXPECT_EQ(copying.find("Err."), std::string::npos) << "Err used in the copy";

  std::size_t i = label_at + 1;
  std::string saved_number;
  std::smatch saved;
  for (; i < statements.size() && std::regex_match(statements[i], saved, std::regex(R"((\w+) = Err\.(\w+))"));
       ++i) {
    if (saved[2] == "Number") saved_number = saved[1];
  }
  ASSERT_LT(i, statements.size());
  EXPECT_EQ(statements[i], "HeapFree GetProcessHeap(), 0, " + block) << "not the release of the block";
  ASSERT_EQ(i + 2, statements.size()) << "more than the re-raise after the release";
  EXPECT_FALSE(saved_number.empty()) << "Err.Number not saved before the release";
  EXPECT_TRUE(std::regex_match(statements[i + 1], std::regex("If " + saved_number + " <> 0 Then Err\\.Raise " +
                                                                 saved_number + ", .*")))
      << "\"" << statements[i + 1] << "\" does not raise the saved error again";
}

// The example calls the module's functions with their argument counts (no
// compiler checks it here).
TEST_F(VbaModule, ExampleCallsOperationsWithTheirArgumentCounts) {
  const std::string example = read_source("examples/vba/QueryExample.bas");
  const Counts table = table_counts();
  std::size_t calls = 0;
  static const std::regex call(R"re(\b(get_\w+)\(([^()]*)\))re");
  for (std::sregex_iterator match(example.begin(), example.end(), call), end; match != end; ++match, ++calls) {
    const auto operation = table.find((*match)[1]);
    ASSERT_NE(operation, table.end()) << (*match)[1] << " is no operation";
    EXPECT_EQ(split((*match)[2], ",").size(), operation->second) << (*match)[0];
  }
  EXPECT_GT(calls, 0U) << "the example calls no operation";
}

}  // namespace
