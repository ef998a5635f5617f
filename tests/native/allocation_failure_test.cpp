// Runs a call again and again with the k-th allocation failing, for every k
// along its path, until a run meets no injected failure. Every run must still return a
// NUL-terminated block holding one of the texts the call can give, and leave
// nothing behind: under ASan, LeakSanitizer checks that at exit.
//
// The failures come from the test program alone: it replaces the global
// operator new in all its forms, and it is linked with --wrap=malloc and
// --wrap=realloc so that the POSIX layer's answer block, taken and grown with
// those, fails in turn too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>

#include "call_files.h"
#include "collect_result.h"
#include "platform/platform.h"
#include "result_file_cases.h"
#include "tekvo_DLL.h"
#include "native_test_support.h"

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_realloc(void* block, std::size_t size);

namespace {

// The injector decides which allocation fails. Only allocations made while
// `armed` count.
struct Injector {
  bool armed = false;
  std::size_t count = 0;
  std::size_t fail_at = 0;
  bool injected = false;
  // `last_block` is the last block handed out by malloc or realloc, since the
  // answer block is the last one.
  void* last_block = nullptr;
  std::size_t last_block_size = 0;
} injector;

bool fail_this_allocation() {
  if (!injector.armed) return false;
  if (++injector.count != injector.fail_at) return false;
  injector.injected = true;
  return true;
}

void note_block(void* block, std::size_t size) {
  if (injector.armed && block != nullptr) {
    injector.last_block = block;
    injector.last_block_size = size;
  }
}

void* allocate(std::size_t size) {
  if (fail_this_allocation()) throw std::bad_alloc();
  void* p = __real_malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (fail_this_allocation()) throw std::bad_alloc();
  void* p = nullptr;
  const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&p, a, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  if (fail_this_allocation()) return nullptr;
  void* p = __real_malloc(size);
  note_block(p, size);
  return p;
}

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  if (fail_this_allocation()) return nullptr;
  void* p = __real_realloc(block, size);
  note_block(p, size);
  return p;
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace tekvo::test {
namespace {

namespace fs = std::filesystem;

// No call path comes near this many allocations; reaching it means the loop
// would not end.
constexpr std::size_t kMostAllocations = 10000;

struct FailureRun {
  char* block;
  std::size_t block_size;
  bool injected;
};

FailureRun run_failing_at(std::size_t k, const std::function<char*()>& call) {
  injector = Injector{};
  injector.fail_at = k;
  injector.armed = true;
  char* block = call();
  injector.armed = false;
  return {block, block == injector.last_block ? injector.last_block_size : 0, injector.injected};
}

// Fails each allocation of `call` in turn, then runs it once more with none
// failing; `prepare` lays out the working directory before every run.
// Returns the texts the runs gave.
std::set<std::string> fail_every_allocation(const std::function<void()>& prepare, const std::function<char*()>& call,
                                            const std::set<std::string>& accepted) {
  std::set<std::string> seen;
  for (std::size_t k = 1; k < kMostAllocations; ++k) {
    prepare();
    StandardOutputCapture output;
    const FailureRun run = run_failing_at(k, call);
    output.finish();
    EXPECT_NE(run.block, nullptr) << "k=" << k;
    if (run.block == nullptr) return seen;
    EXPECT_NE(run.block_size, 0u) << "k=" << k << ": the block is not the call's last allocation";
    // The text ends inside the block; when cutting the block down to the
    // answer failed, the block is longer than the text needs.
    if (run.block_size != 0) {
      EXPECT_LT(std::strlen(run.block), run.block_size) << "k=" << k;
    }
    EXPECT_EQ(accepted.count(run.block), 1u) << "k=" << k << ": unexpected answer \"" << run.block << "\"";
    EXPECT_FALSE(fs::exists("data/temp.log")) << "k=" << k;
    seen.insert(run.block);
    std::free(run.block);
    if (!run.injected) return seen;
  }
  ADD_FAILURE() << "the call did not complete within " << kMostAllocations << " allocations";
  return seen;
}

TEST(AllocationFailure, EveryAllocationOfAnExportCallFailsCleanly) {
  WorkingDirectory directory;
  directory.install_stand_in();
  const std::string answer = R"({"operation": "get_nsrzsxx", "arguments": ["a b", "", "q\"uote\\", "中"]})";
  const std::set<std::string> seen = fail_every_allocation(
      [] {}, [] { return get_nsrzsxx("a b", nullptr, "q\"uote\\", "\xE4\xB8\xAD"); },
      {answer, kCannotOpen, kNoAnswer});
  // The composition failing gives no start and no file, the answer's first
  // room failing gives no answer line, and the run with no failure gives the
  // answer; a failure while the answer's block grows or shrinks still gives
  // the answer.
  EXPECT_EQ(seen, (std::set<std::string>{answer, kCannotOpen, kNoAnswer}));
}

struct ResultFileRun {
  const char* name;
  std::string file;
  std::set<std::string> accepted;  // what any run may give
  std::set<std::string> reached;   // what some run must give
};

// Returns line `i` of a many-line file. Each line is longer than a short
// string keeps inline, so that storing it takes memory.
std::string many_lines_line(int i) { return "line " + std::to_string(i) + " of many, each stored on the heap"; }

std::string many_lines(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += many_lines_line(i) + "\r\n";
  return file;
}

std::set<std::string> lines_of_many_lines(int count) {
  std::set<std::string> lines{kNoAnswer};
  for (int i = 0; i < count; ++i) lines.insert(many_lines_line(i));
  return lines;
}

class AllocationFailureOfCollect : public testing::TestWithParam<ResultFileRun> {};

TEST_P(AllocationFailureOfCollect, EveryAllocationFailsCleanly) {
  const ResultFileRun& c = GetParam();
  WorkingDirectory directory;
  // The directory is found before any allocation may fail: the reading is what is under test.
  platform::CallDirectory* const found = platform::open_call_directory(kCallFiles);
  ASSERT_NE(found, nullptr);
  const std::set<std::string> seen = fail_every_allocation(
      [&] { directory.write_result_file(c.file); }, [found] { return collect_result(found).answer; }, c.accepted);
  platform::close_call_directory(found);
  for (const std::string& text : c.reached) EXPECT_EQ(seen.count(text), 1u) << text.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AllocationFailureOfCollect,
    // No room to read into gives no answer line; a failure while the answer's
    // block grows keeps the answer as it stood; and when a status text's block
    // fails, the last resort is the one-byte empty block.
    testing::Values(ResultFileRun{"one_line", "answer\n", {"answer", kNoAnswer}, {"answer", kNoAnswer}},
                    ResultFileRun{"long_line", std::string(300000, 'z') + "\n", {std::string(300000, 'z'), kNoAnswer},
                                  {std::string(300000, 'z'), kNoAnswer}},
                    ResultFileRun{"many_lines", many_lines(500), lines_of_many_lines(500),
                                  {many_lines_line(499), kNoAnswer}},
                    ResultFileRun{"empty", "", {kNoAnswer, ""}, {kNoAnswer, ""}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tekvo::test
