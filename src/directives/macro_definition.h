#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// macro: records a definition up to its endm, its parameter list read by the lexer.
ErrorCode macroDirective(Assembler& as, std::uint16_t argument);
/// endm and local outside a definition: returns the argument (error 27).
ErrorCode returnArgument(Assembler& as, std::uint16_t argument);

} // namespace zelk
