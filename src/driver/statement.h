#pragma once

namespace zelk {

struct Assembler;

/// Assembles the whole source once: every statement from the first line to the end of input.
void runPass(Assembler& as);

} // namespace zelk
