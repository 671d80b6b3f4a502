#pragma once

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

} // namespace zelk
