// A WideText is a UTF-16 text in room taken once, for the tool parameters and
// for an argument while it is written into them. Composing works out the room
// it needs before it writes a unit, so the text never grows. The room comes
// from the platform layer, since the library has no C++ runtime to allocate
// with, and running out of memory is told by a return value, so the library
// needs no exceptions.
#ifndef TEKVO_WIDE_TEXT_H
#define TEKVO_WIDE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace tekvo {

class WideText {
 public:
  WideText() = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  ~WideText() {
    if (units_ != nullptr) platform::release_memory(units_);
  }

  // Takes room for `capacity` units besides the terminating NUL, for a text
  // that has none yet; room for no unit takes no memory. Returns false when
  // memory has run out.
  bool allocate(std::size_t capacity) noexcept {
    if (capacity == 0) return true;
    // The byte count of the room, the NUL's unit included, must not wrap.
    if (capacity >= SIZE_MAX / sizeof(char16_t)) return false;
    units_ = static_cast<char16_t*>(platform::allocate_memory((capacity + 1) * sizeof(char16_t)));
    if (units_ == nullptr) return false;
    units_[0] = u'\0';
    return true;
  }

  // Ends the text after the first `size` units of data(), which the caller has
  // written; `size` is at most the room taken.
  void set_size(std::size_t size) noexcept {
    size_ = size;
    if (units_ != nullptr) units_[size_] = u'\0';
  }

  std::size_t size() const noexcept { return size_; }
  // Returns the room for the caller to write; null while the text has none.
  char16_t* data() noexcept { return units_; }
  // Returns the text, NUL-terminated; the empty text while it has no room.
  const char16_t* c_str() const noexcept { return units_ != nullptr ? units_ : u""; }
  std::u16string_view view() const noexcept { return {c_str(), size_}; }

 private:
  char16_t* units_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tekvo

#endif
