#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace zelk {

/// The source line that produced the code at one address.
struct LineRecord {
  bool present = false;
  std::int32_t fileNumber = 0;
  std::uint32_t line = 0;
};

/// Line records collected in pass 2, at most one per address (the first one wins).
struct DebugLineTable {
  std::unique_ptr<std::array<LineRecord, 65536>> records; ///< allocated when first needed
};

} // namespace zelk
