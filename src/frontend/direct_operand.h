#pragma once

#include <optional>

namespace zelk {

struct Assembler;

/// The gate of the direct operand path (its contract stands in direct_operand.cpp): parses the
/// pending operand without the automaton when it is one of the common shapes the path takes,
/// giving the result parseOperand gives (the error, if any, reported). Nothing when it is not
/// one of them, or the run takes the reference path; nothing has then changed.
std::optional<bool> parseDirectOperand(Assembler& as);

} // namespace zelk
