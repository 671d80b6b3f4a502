#pragma once

namespace zelk {

struct Assembler;

/// Parses the operand whose kind is the lexer's pending token; true when it was accepted,
/// false when it was not (the error has been reported).
bool parseOperand(Assembler& as);

} // namespace zelk
