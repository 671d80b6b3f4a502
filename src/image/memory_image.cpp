#include "image/memory_image.h"

#include <cstring>

namespace zelk {

MemoryImage::MemoryImage()
    : bytes_(std::make_unique<std::uint8_t[]>(size)),
      used_(std::make_unique<std::uint8_t[]>(size / 8)) {
  reset(0xff);
}

void MemoryImage::reset(std::uint8_t fill) {
  std::memset(bytes_.get(), fill, size);
  std::memset(used_.get(), 0, size / 8);
}

} // namespace zelk
