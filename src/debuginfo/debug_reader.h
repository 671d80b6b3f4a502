#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

/// One record of a debug file's symbol section.
struct DebugSymbol {
  std::string name;
  std::uint8_t flags = 0; ///< size class, section, bit 7 for a 4-byte value
  std::int32_t value = 0; ///< a 2-byte value is zero-extended

  bool operator==(const DebugSymbol&) const = default;
};

/// One line record, expanded to absolute numbers.
struct DebugLine {
  int fileNumber = 0; ///< position of the file's name in the file list
  std::uint32_t line = 0;
  std::uint16_t address = 0;

  bool operator==(const DebugLine&) const = default;
};

/// Everything a debug information file holds.
struct DebugInfo {
  std::size_t headerLength = 0; ///< as given by the two length characters
  std::string description;
  unsigned version = 0; ///< in hundredths: 60 is 0.60
  std::string copyright;
  std::uint16_t headerFlags = 0;
  std::uint16_t checksum = 0; ///< as stored
  bool checksumValid = false; ///< the stored checksum matches the header's bytes
  std::uint32_t processorTag = 0;
  std::vector<std::string> files;
  std::vector<DebugSymbol> symbols;
  bool hasLineSection = false; ///< false when the file ends after the symbol section
  std::vector<DebugLine> lines;

  bool operator==(const DebugInfo&) const = default;
};

/// Decodes a whole debug information file into info; false with a description of the fault in
/// error when the data is damaged or ends early.
bool readDebugInfo(std::string_view data, DebugInfo& info, std::string& error);

/// A readable dump of a decoded file, one item per line.
std::string describeDebugInfo(const DebugInfo& info);

} // namespace zelk
