#pragma once

namespace zelk {

struct Assembler;

/// Parses the operand of aim, oim, eim and tim, "#mask,address", where the address is any form
/// of jmp's operand ("expr", "expr,x", ",x"): the mask as the immediate form of "<immoraddr>",
/// then the rest of the line as an "<address>". Leaves the mask on the value stack under the
/// address (or offset, none for ",x"), and operandForm and forcePrefix those of the address.
/// True when both parts were accepted, false when not (the error has been reported).
bool parseBitOperand(Assembler& as);

} // namespace zelk
