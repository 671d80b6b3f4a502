#pragma once

namespace zelk {

struct Assembler;

/// After pass 1: reports undefined labels, writes the debug symbol section and, with -t, the
/// symbol table to the listing.
void reportSymbols(Assembler& as);

} // namespace zelk
