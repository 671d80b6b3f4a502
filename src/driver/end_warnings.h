#pragma once

namespace zelk {

struct Assembler;

/// Gives the warnings that only the end of pass 2 can find: zeros that rmb or ds wrote below
/// the code they precede (-Wreserve-below-code), labels defined and never used
/// (-Wunused-label).
void warnAtEndOfPassTwo(Assembler& as);

} // namespace zelk
