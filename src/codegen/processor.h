#pragma once

#include "core/error_code.h"
#include "isa/instruction_set.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The option help rows of the processor variant, ending with an empty entry.
inline constexpr const char* processorHelpRows[] = {
    "-x       : Use 6801/6803 extensions",
    nullptr,
};

/// Chooses the processor from --cpu or -x, defines its symbols and sets the debug processor
/// tag; returns "6801/6803" or "6301/6303" when the 6800's extensions are on, else nullptr.
const char* selectProcessor(Assembler& as);

/// Starts a pass with the variant the command line chose.
void startProcessor(Assembler& as);

/// A source chooses the processor from its line on (the cpu directive of a dialect). With a
/// processor chosen on the command line, that one stays, and one of the other family (with or
/// without the 6801's instructions) is out of range.
ErrorCode switchProcessor(Assembler& as, Processor cpu);

/// cpu NAME (the classic layout): 6800, 6802 and 6808 choose the 6800, 6801 and 6803 the 6801,
/// 6301 and 6303 the HD6301, as switchProcessor does; another number is out of range.
ErrorCode cpuDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
