#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelk {

/// The source line that produced the code at one address.
struct LineRecord {
  std::uint16_t address;
  std::int32_t fileNumber;
  std::uint32_t line;
};

/// Line records collected in pass 2, at most one per address (the first one wins).
struct DebugLineTable {
  static constexpr std::size_t addressCount = 65536;
  static constexpr std::size_t wordBits = 64;
  static constexpr std::size_t blockRecords = 4096;
  using AddressBits = std::array<std::uint64_t, addressCount / wordBits>;

  /// A bit for each address that has a record; allocated when first needed.
  std::unique_ptr<AddressBits> present;
  /// The records in the order they came, in blocks of blockRecords: a program has code at
  /// few of its addresses, so that this takes far less memory than a record for each address.
  std::vector<std::unique_ptr<LineRecord[]>> blocks;
  LineRecord* next = nullptr;     ///< where the next record goes in the last block
  LineRecord* blockEnd = nullptr; ///< the end of the last block
  bool ascending = true;          ///< whether each record's address is above the one before
  std::uint16_t lastAddress = 0;  ///< the address of the last record
  bool wide = false; ///< whether a file number above 127 or a line above 65535 was recorded
};

} // namespace zelk
