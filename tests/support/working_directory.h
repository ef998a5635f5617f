// A WorkingDirectory gives a test a fresh directory of its own, made the
// current one, with the result file a call reads in it; the native and the
// Windows test programs share it.
#ifndef TEKVO_TESTS_SUPPORT_WORKING_DIRECTORY_H
#define TEKVO_TESTS_SUPPORT_WORKING_DIRECTORY_H

#include <filesystem>
#include <string>

namespace tekvo::test {

// Returns a path in `parent` (the temporary folder when empty), ending in
// `suffix`, that nothing holds yet.
std::filesystem::path unused_temporary_path(const std::u16string& suffix, const std::filesystem::path& parent = {});

// A WorkingDirectory is a fresh directory, made the current one for the
// lifetime of the object and removed with what it holds at its end: in the
// temporary folder, or in `parent`.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::u16string& name_suffix = u"", const std::filesystem::path& parent = {});
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Returns the path of the tool a call starts here.
  std::filesystem::path tool_path() const;
  // Copies the stand-in export tool in as that tool.
  void install_stand_in() const;
  std::filesystem::path result_file_path() const { return path_ / "data" / "temp.log"; }
  void write_result_file(const std::string& bytes) const;
  // Returns the result file's bytes, none when it cannot be read.
  std::string result_file_bytes() const;
  bool result_file_exists() const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace tekvo::test

#endif
