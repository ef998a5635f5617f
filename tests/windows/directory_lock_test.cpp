// The lock of a directory has one name however the directory is named: its
// final path, which GetFinalPathNameByHandleW gives with a "\\?\" prefix, and
// its full path, which is taken where the final path cannot be had, name one
// lock, as do paths that differ in letter case only, and a network path
// written with or without "\\?\UNC\".
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "platform/platform.windows.h"
#include "windows_test_support.h"

namespace tekvo::platform {
namespace {

namespace fs = std::filesystem;
using test::DirectoryLink;
using test::LinkKind;

std::uint64_t hash_of(const std::wstring& path) {
  std::uint64_t hash = 0;
  EXPECT_TRUE(directory_path_hash(path.c_str(), path.size(), hash)) << fs::path(path).string();
  return hash;
}

std::wstring final_path(const fs::path& directory) {
  const HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  path.resize(length);
  return path;
}

TEST(DirectoryLockName, TheFinalAndTheFullPathOfADirectoryNameOneLock) {
  const fs::path directory = fs::temp_directory_path() / L"tekvo lock name \u4E2D\u6587";
  fs::create_directories(directory);
  const std::wstring final = final_path(directory);
  ASSERT_EQ(final.rfind(L"\\\\?\\", 0), 0u) << "the final path comes with its prefix";
  std::wstring other_case = directory.wstring();
  for (wchar_t& c : other_case) c = static_cast<wchar_t>(std::towupper(c));

  const std::uint64_t expected = hash_of(directory.wstring());
  EXPECT_EQ(hash_of(final), expected);
  EXPECT_EQ(hash_of(other_case), expected);
  std::uint64_t found = 0;
  ASSERT_TRUE(directory_lock_hash(other_case.c_str(), found));
  EXPECT_EQ(found, expected);
  fs::remove(directory);
}

TEST(DirectoryLockName, EachPathHasOneNameWithOrWithoutItsPrefix) {
  const struct {
    const wchar_t* path;
    const wchar_t* same;
  } cases[] = {
      {L"\\\\?\\C:\\Host\\Dir", L"c:\\host\\dir"},
      {L"\\\\?\\C:\\", L"C:\\"},
      {L"\\\\?\\UNC\\server\\share\\Dir", L"\\\\SERVER\\share\\dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_of(c.path), hash_of(c.same)) << fs::path(c.path).string();
  EXPECT_NE(hash_of(L"C:\\Host\\Dir"), hash_of(L"C:\\Host\\Other"));
  EXPECT_NE(hash_of(L"\\\\?\\UNC\\server\\share"), hash_of(L"\\\\?\\server\\share"));
}

std::uint64_t data_folder_hash_of(const fs::path& directory) {
  std::uint64_t hash = 0;
  EXPECT_TRUE(data_folder_lock_hash(directory.c_str(), L"data", hash)) << directory.string();
  return hash;
}

// The lock of a data folder is keyed on where the folder really is: a call
// made before the tool makes data\ and one made after it, a directory reached
// through a link, and a data\ that is a link to the folder all name one lock.
TEST(DataFolderLockName, TheFolderHasOneNameBeforeAndAfterItIsMadeAndThroughLinks) {
  const fs::path base = fs::temp_directory_path() / L"tekvo data lock \u4E2D\u6587";
  std::error_code ignored;
  fs::remove_all(base, ignored);  // what a failed run left
  for (const wchar_t* directory : {L"first", L"second", L"other\\data"}) fs::create_directories(base / directory);
  {
    const DirectoryLink first_by_link(LinkKind::junction, base / L"first by link", base / L"first");
    ASSERT_TRUE(first_by_link.made());
    const std::uint64_t before = data_folder_hash_of(base / L"first by link");
    fs::create_directories(base / L"first" / L"data");
    EXPECT_EQ(data_folder_hash_of(base / L"first"), before);
    EXPECT_EQ(data_folder_hash_of(base / L"first by link"), before);
    const DirectoryLink shared(LinkKind::symbolic_link, base / L"second" / L"data", base / L"first" / L"data");
    ASSERT_TRUE(shared.made());
    EXPECT_EQ(data_folder_hash_of(base / L"second"), before);
    EXPECT_NE(data_folder_hash_of(base / L"other"), before);
  }
  fs::remove_all(base, ignored);
}

TEST(DirectoryLockName, NamesTheLockInItsNamespace) {
  wchar_t name[kLockNameRoom];
  write_lock_name(name, L"Global\\", 0x0123456789ABCDEFu);
  EXPECT_STREQ(name, L"Global\\tekvo_DLL.directory.0123456789abcdef");
  write_lock_name(name, L"Local\\", 0x0123456789ABCDEFu, kDataFolderLockNameStem);
  EXPECT_STREQ(name, L"Local\\tekvo_DLL.data.0123456789abcdef");
}

}  // namespace
}  // namespace tekvo::platform
