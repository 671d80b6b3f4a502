#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// if: opens a block.
ErrorCode ifDirective(Assembler& as, std::uint16_t argument);
/// else: switches the innermost block.
ErrorCode elseDirective(Assembler& as, std::uint16_t argument);
/// endif: closes the innermost block.
ErrorCode endifDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
