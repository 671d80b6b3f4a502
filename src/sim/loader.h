#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelk {

class Host;

/// What a program file put into memory.
struct LoadedImage {
  std::unique_ptr<std::uint8_t[]> bytes = std::make_unique<std::uint8_t[]>(0x10000);
  std::unique_ptr<std::uint8_t[]> loaded = std::make_unique<std::uint8_t[]>(0x10000); ///< flags
  std::uint32_t byteCount = 0; ///< addresses loaded
};

/// Loads an S-record or Intel hex file (told apart by their first character), or with
/// binaryAddress a binary file whose first byte goes there. Returns the fault as a sentence
/// (a damaged, truncated or unreadable file, an address beyond $ffff), or nothing.
std::optional<std::string> loadProgram(Host& host, const std::string& name,
                                       std::optional<std::uint16_t> binaryAddress,
                                       LoadedImage& image);

} // namespace zelk
