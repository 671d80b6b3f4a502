#pragma once

#include <cstdint>

namespace zelk {

/// The processor variant of the run, chosen before pass 1 by -x; in the classic layout the cpu
/// directive chooses it again from its line on.
struct ProcessorState {
  bool extensions = false;                 ///< 6801/6803 instructions and timings
  std::uint32_t processorTag = 0x4d01a900; ///< written after the debug file's header
  bool chosenByOption = false;             ///< -x was given
  bool optionExtensions = false;           ///< the variant -x (or its absence) chose
};

} // namespace zelk
