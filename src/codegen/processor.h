#pragma once

namespace zelk {

struct Assembler;

/// Chooses the processor variant from -x, defines its symbols and sets the debug processor
/// tag; returns "6801/6803" when the extensions are on, else nullptr.
const char* selectProcessor(Assembler& as);

} // namespace zelk
