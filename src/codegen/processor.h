#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The option help rows of the processor variant, ending with an empty entry.
inline constexpr const char* processorHelpRows[] = {
    "-x       : Use 6801/6803 extensions",
    nullptr,
};

/// Chooses the processor variant from -x, defines its symbols and sets the debug processor
/// tag; returns "6801/6803" when the extensions are on, else nullptr.
const char* selectProcessor(Assembler& as);

/// Starts a pass with the variant the command line chose.
void startProcessor(Assembler& as);

/// cpu NAME (the classic layout): 6800, 6802 and 6808 choose the plain variant, 6801, 6803, 6301
/// and 6303 the 6801/6803 one; another number, or one that contradicts -x, is out of range.
ErrorCode cpuDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
