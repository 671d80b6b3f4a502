#pragma once

#include "isa/instruction_set.h"

#include <cstdint>

namespace zelk {

/// The processor of the run, chosen before pass 1 by -x; in the classic layout the cpu
/// directive chooses it again from its line on.
struct ProcessorState {
  Processor cpu = Processor::M6800;        ///< the instructions and timings in use
  std::uint32_t processorTag = 0x4d01a900; ///< written after the debug file's header
  bool chosenByOption = false;             ///< -x was given
  Processor optionCpu = Processor::M6800;  ///< the processor -x (or its absence) chose
};

} // namespace zelk
