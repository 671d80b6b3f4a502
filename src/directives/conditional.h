#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// if: opens a block.
ErrorCode ifDirective(Assembler& as, std::uint16_t argument);
/// ifdef (argument 1) and ifndef (0) NAME, in the classic layout: opens a block that is
/// assembled when NAME is defined by then, or not.
ErrorCode ifdefDirective(Assembler& as, std::uint16_t whenDefined);
/// else: switches the innermost block.
ErrorCode elseDirective(Assembler& as, std::uint16_t argument);
/// endif: closes the innermost block.
ErrorCode endifDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
