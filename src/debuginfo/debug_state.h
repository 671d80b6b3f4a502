#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelk {

/// The source line that produced the code at one address. A file number that a line record
/// cannot hold is kept as -1: such lines are left out of the file.
struct LineRecord {
  std::uint16_t address;
  std::int8_t fileNumber;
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
};

} // namespace zelk
