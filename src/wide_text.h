// A WideText is a growable UTF-16 text that holds the tool parameters. It
// takes its memory from the platform layer, since the library has no C++
// runtime to allocate with. It reports running out of memory by its return
// values, so the library needs no exceptions, and it never fills room it has
// not been given text for.
#ifndef TEKVO_WIDE_TEXT_H
#define TEKVO_WIDE_TEXT_H

#include <cstddef>
#include <string_view>

namespace tekvo {

class WideText {
 public:
  WideText() = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  ~WideText();

  // Makes room for `capacity` units in all, besides the terminating NUL.
  // Returns false when memory has run out; the text is then unchanged.
  bool reserve(std::size_t capacity) noexcept;

  // Lengthens the text by `count` (at least 1) units and returns where they
  // start, for the caller to write; their content is undefined until then.
  // Returns null, with the text unchanged, when memory has run out.
  char16_t* extend(std::size_t count) noexcept;

  // Appends `text`; returns false, with the text unchanged, when memory has
  // run out.
  bool append(std::u16string_view text) noexcept;

  // Cuts the text to `size` units; `size` is at most size().
  void truncate(std::size_t size) noexcept;

  std::size_t size() const noexcept { return size_; }
  // Returns the units, which the caller may change in place; null while the
  // text has no memory.
  char16_t* data() noexcept { return units_; }
  // Returns the text, NUL-terminated; the empty text while it has no memory.
  const char16_t* c_str() const noexcept { return units_ != nullptr ? units_ : u""; }
  std::u16string_view view() const noexcept { return {c_str(), size_}; }

 private:
  char16_t* units_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tekvo

#endif
