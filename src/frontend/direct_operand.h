#pragma once

#include <optional>

namespace zelk {

struct Assembler;

/// Parses the pending operand directly, without the automaton, when it is one of the common
/// shapes that direct evaluation handles: the result parseOperand gives (the error, if any,
/// reported). Nothing when it is not one of them; nothing has then changed.
std::optional<bool> parseDirectOperand(Assembler& as);

} // namespace zelk
