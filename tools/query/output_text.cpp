#include "output_text.h"

#include <windows.h>

#include <climits>

namespace tekvo::query {
namespace {

UINT output_code_page() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return GetConsoleOutputCP();
  return CP_ACP;
}

// Converts `text` into `out` and tells whether the conversion was exact. UTF-8
// and UTF-7 take no flags and have a counterpart for everything, so they are
// not asked whether a default character was used.
bool convert(std::wstring_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const UINT code_page = output_code_page();
  const bool unicode = code_page == CP_UTF8 || code_page == CP_UTF7;
  const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const used_default_out = unicode ? nullptr : &used_default;
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, text.data(), length, out.data(), size, nullptr, used_default_out);
  // The conversion sets used_default through used_default_out.
  // cppcheck-suppress knownConditionTrueFalse
  return !used_default;
}

}  // namespace

std::string output_text(std::wstring_view text) {
  std::string out;
  convert(text, out);
  return out;
}

bool fits_output(std::wstring_view text) {
  std::string ignored;
  return convert(text, ignored);
}

std::wstring error_text(unsigned long error) {
  std::wstring text = L"error " + std::to_wstring(error);
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (length > 0 && message != nullptr) {
    std::wstring_view said(message, length);
    while (!said.empty() && (said.back() == L'\r' || said.back() == L'\n' || said.back() == L' ' ||
                             said.back() == L'.')) {
      said.remove_suffix(1);
    }
    if (!said.empty()) text.append(L": ").append(said);
  }
  if (message != nullptr) LocalFree(message);
  return text;
}

}  // namespace tekvo::query
