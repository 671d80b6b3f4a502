#pragma once

#include <cstdint>
#include <memory>

namespace zelk {

/// The 64 KiB target memory and the bitmap of the locations written.
class MemoryImage {
public:
  static constexpr std::uint32_t size = 65536;

  MemoryImage();
  /// Sets every byte to fill and marks every location unused.
  void reset(std::uint8_t fill);
  /// Stores a byte and marks its location used.
  void put(std::uint16_t address, std::uint8_t byte) {
    bytes_[address] = byte;
    used_[address >> 3] = static_cast<std::uint8_t>(used_[address >> 3] | (1u << (address & 7)));
  }
  /// The byte at address in bits 0-7 and its used bit as bit 8.
  std::uint16_t get(std::uint16_t address) const {
    return static_cast<std::uint16_t>(bytes_[address] | (isUsed(address) ? 0x100 : 0));
  }
  /// The byte stored at address.
  std::uint8_t byteAt(std::uint16_t address) const { return bytes_[address]; }
  /// True when address has been written.
  bool isUsed(std::uint16_t address) const { return (used_[address >> 3] >> (address & 7)) & 1; }
  /// The used bits of the eight locations from address (a multiple of 8) on, the first in bit 0.
  std::uint8_t usedBits(std::uint16_t address) const { return used_[address >> 3]; }
  /// The first location from `from` on, below end (at most size), that has been written; end
  /// when there is none.
  std::uint32_t firstUsed(std::uint32_t from, std::uint32_t end) const;
  /// The first location from `from` on, below end (at most size), that has not been written;
  /// end when there is none.
  std::uint32_t firstUnused(std::uint32_t from, std::uint32_t end) const;

private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::unique_ptr<std::uint8_t[]> used_;
};

} // namespace zelk
