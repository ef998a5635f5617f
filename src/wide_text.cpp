#include "wide_text.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace tekvo {

WideText::~WideText() {
  if (units_ != nullptr) platform::release_memory(units_);
}

bool WideText::reserve(std::size_t capacity) noexcept {
  if (capacity <= capacity_) return true;
  // The room must hold the NUL's unit too, and its byte count must not wrap.
  if (capacity >= SIZE_MAX / sizeof(char16_t)) return false;
  void* grown = units_ == nullptr ? platform::allocate_memory((capacity + 1) * sizeof(char16_t))
                                  : platform::resize_memory(units_, (capacity + 1) * sizeof(char16_t));
  if (grown == nullptr) return false;
  units_ = static_cast<char16_t*>(grown);
  capacity_ = capacity;
  units_[size_] = u'\0';
  return true;
}

char16_t* WideText::extend(std::size_t count) noexcept {
  if (count == 0 || count > SIZE_MAX - size_) return nullptr;
  const std::size_t needed = size_ + count;
  if (needed > capacity_) {
    // Growing by half keeps the copies few when a text grows piece by piece.
    const std::size_t grown = capacity_ + capacity_ / 2;
    if (!reserve(grown > needed ? grown : needed) && !reserve(needed)) return nullptr;
  }
  char16_t* const start = units_ + size_;
  size_ = needed;
  units_[size_] = u'\0';
  return start;
}

bool WideText::append(std::u16string_view text) noexcept {
  if (text.empty()) return true;
  char16_t* const start = extend(text.size());
  if (start == nullptr) return false;
  std::memcpy(start, text.data(), text.size() * sizeof(char16_t));
  return true;
}

void WideText::truncate(std::size_t size) noexcept {
  if (size >= size_) return;
  size_ = size;
  units_[size_] = u'\0';
}

}  // namespace tekvo
