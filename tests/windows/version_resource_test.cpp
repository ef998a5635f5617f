// This test reads the DLL's version resource back as an installer or Explorer
// reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring dll_path() {
  wchar_t path[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, size);
  return directory.substr(0, directory.find_last_of(L'\\') + 1) + L"tekvo_DLL.dll";
}

class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll_path().c_str(), &ignored);
    // A fatal assertion in SetUp keeps the test body from running, so no test queries an empty
    // block.
    ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll_path().c_str(), 0, size, block_.data()));
  }

  std::wstring text(const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The texts are looked up in the 040904B0 table alone; one stored under another language and
    // code page comes back as (missing).
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block_.data(), key.c_str(), &value, &length) || length == 0) return L"(missing)";
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);  // length counts the NUL
  }

  // VerQueryValueW hands out pointers into this block, so it must stay alive and unresized while a
  // queried value is read.
  std::vector<unsigned char> block_;
};

// Returns a fixed version's four numbers as Explorer and installers show
// them.
std::wstring shown_version(DWORD most_significant, DWORD least_significant) {
  // Each DWORD packs two 16-bit numbers, the high word first: 0x00010002 and 0x00030000 give
  // 1.2.3.0.
  return std::to_wstring(HIWORD(most_significant)) + L"." + std::to_wstring(LOWORD(most_significant)) + L"." +
         std::to_wstring(HIWORD(least_significant)) + L"." + std::to_wstring(LOWORD(least_significant));
}

TEST_F(VersionResource, FixedPartGivesTheProjectVersionOfADll) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // The fixed part has four numbers, so a project text of 1.2.3 is compared as 1.2.3.0.
  const std::wstring version = std::wstring(TEKVO_VERSION_TEXT) + L".0";
  EXPECT_EQ(shown_version(fixed.dwFileVersionMS, fixed.dwFileVersionLS), version);
  EXPECT_EQ(shown_version(fixed.dwProductVersionMS, fixed.dwProductVersionLS), version);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, TextsNameTheFileItsVersionAndWhatItIs) {
  EXPECT_EQ(text(L"FileVersion"), TEKVO_VERSION_TEXT);
  EXPECT_EQ(text(L"ProductVersion"), TEKVO_VERSION_TEXT);
  EXPECT_EQ(text(L"ProductName"), L"tekvo_DLL");
  EXPECT_EQ(text(L"OriginalFilename"), L"tekvo_DLL.dll");
  EXPECT_EQ(text(L"FileDescription"), TEKVO_DESCRIPTION_TEXT);
}

}  // namespace
