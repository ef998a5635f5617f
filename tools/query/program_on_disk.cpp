#include "program_on_disk.h"

#include <algorithm>

namespace tekvo::query {

bool read_file_start(const std::wstring& path, std::size_t limit, std::vector<unsigned char>& bytes, DWORD& error,
                     bool* whole) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  // The bytes grow as they are read, one byte past the limit at most, so that
  // a file that grows or shrinks meanwhile is read as it is; room for its
  // size now is taken at once.
  constexpr std::size_t kChunk = 64 * 1024;
  bytes.clear();
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
    bytes.reserve(static_cast<std::size_t>(std::min<unsigned long long>(size.QuadPart, limit)) + 1);
  }
  bool done = true;
  for (;;) {
    const std::size_t start = bytes.size();
    const std::size_t room = std::min(kChunk, limit + 1 - start);
    if (room == 0) break;
    bytes.resize(start + room);
    DWORD read = 0;
    done = ReadFile(file, bytes.data() + start, static_cast<DWORD>(room), &read, nullptr) != 0;
    bytes.resize(start + read);
    if (!done || read == 0) break;
  }
  error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (whole != nullptr) *whole = bytes.size() <= limit;
  if (bytes.size() > limit) bytes.resize(limit);
  return done;
}

std::optional<PeHeaders> file_headers(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  DWORD error = 0;
  if (!read_file_start(path, kHeadersSize, bytes, error)) return std::nullopt;
  return read_pe_headers(bytes.data(), bytes.size());
}

ProgramFile read_program_start(const std::vector<unsigned char>& bytes, bool whole) {
  if (whole) return read_program_file(bytes.data(), bytes.size());
  ProgramFile program;
  if (const std::optional<PeHeaders> headers = read_pe_headers(bytes.data(), bytes.size())) {
    program.kind = ProgramFile::Kind::program;
    program.headers = *headers;
  }
  return program;
}

namespace {

// Returns the manifest beside a program, or the empty text when there is
// none.
std::string manifest_beside(const std::wstring& path) {
  // Windows reads no manifest that large; the element sought stands near the
  // start of any it reads.
  constexpr std::size_t kLargestManifest = 1024 * 1024;
  std::vector<unsigned char> bytes;
  DWORD ignored = 0;
  read_file_start(path + L".manifest", kLargestManifest, bytes, ignored);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::string program_execution_level(const ProgramFile& program, const std::wstring& path) {
  return requested_execution_level(program.manifest.empty() ? manifest_beside(path) : std::string(program.manifest));
}

}  // namespace tekvo::query
