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
  // Eight locations at a time where a byte of the bitmap is theirs alone, and 64 where eight
  // bytes are.
  for (; from < end; ++from) {
    if (from % 8 == 0) {
      while (from + 8 <= end && used_[from >> 3] == 0) {
        std::uint64_t bits = 1;
        if (from % 64 == 0 && from + 64 <= end)
          std::memcpy(&bits, used_.get() + (from >> 3), sizeof bits);
        from += bits == 0 ? 64 : 8;
      }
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
