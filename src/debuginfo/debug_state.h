#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace zelk {

/// The source line that produced the code at one address.
struct LineRecord {
  std::int32_t fileNumber;
  std::uint32_t line;
};

/// Line records collected in pass 2, at most one per address (the first one wins).
struct DebugLineTable {
  static constexpr std::size_t addressCount = 65536;
  static constexpr std::size_t wordBits = 64;

  /// A bit for each address that has a record, and the records, of which only those whose bit
  /// is set hold one: the rest are never written, so that their pages are never touched.
  struct Lines {
    std::array<std::uint64_t, addressCount / wordBits> present{};
    std::array<LineRecord, addressCount> records;
  };

  std::unique_ptr<Lines> lines; ///< allocated when first needed
};

} // namespace zelk
