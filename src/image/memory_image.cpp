#include "image/memory_image.h"

#include <cstring>

namespace zelk {

// reset sets every byte, so the arrays need no zeros first.
MemoryImage::MemoryImage()
    : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)),
      used_(std::make_unique_for_overwrite<std::uint8_t[]>(size / 8)) {
  reset(0xff);
}

void MemoryImage::reset(std::uint8_t fill) {
  std::memset(bytes_.get(), fill, size);
  std::memset(used_.get(), 0, size / 8);
}

std::uint32_t MemoryImage::firstUsed(std::uint32_t from, std::uint32_t end) const {
  // Eight locations at a time where a byte of the bitmap is theirs alone.
  for (; from < end; ++from) {
    if (from % 8 == 0) {
      while (from + 8 <= end && used_[from >> 3] == 0)
        from += 8;
      if (from >= end)
        break;
    }
    if (isUsed(static_cast<std::uint16_t>(from)))
      return from;
  }
  return end;
}

std::uint32_t MemoryImage::firstUnused(std::uint32_t from, std::uint32_t end) const {
  // Eight locations at a time where a byte of the bitmap is theirs alone.
  for (; from < end; ++from) {
    if (from % 8 == 0) {
      while (from + 8 <= end && used_[from >> 3] == 0xff)
        from += 8;
      if (from >= end)
        break;
    }
    if (!isUsed(static_cast<std::uint16_t>(from)))
      return from;
  }
  return end;
}

} // namespace zelk
