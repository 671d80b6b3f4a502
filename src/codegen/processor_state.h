#pragma once

#include <cstdint>

namespace zelk {

/// The processor variant of the run, chosen once before pass 1.
struct ProcessorState {
  bool extensions = false;                 ///< 6801/6803 instructions and timings
  std::uint32_t processorTag = 0x4d01a900; ///< written after the debug file's header
};

} // namespace zelk
