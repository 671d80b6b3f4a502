#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// message (argument 0), warning (1) and error (2) "text": the text on the console in pass 2,
/// as a warning in pass 2, or as an error in the pass that assembles the line.
ErrorCode messageDirective(Assembler& as, std::uint16_t kind);
/// assert COND[, "text"]: in pass 2, an error when the condition does not hold, with the text.
ErrorCode assertDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
