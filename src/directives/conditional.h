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
/// ifb (argument 1) and ifnb (0): opens a block that is assembled when the rest of the line is
/// blank (up to a comment), or not; in a macro, "ifb \1" asks whether an argument was given.
ErrorCode ifBlankDirective(Assembler& as, std::uint16_t whenBlank);
/// elseif: the innermost block's next branch, assembled when no branch before it was and its
/// condition holds.
ErrorCode elseifDirective(Assembler& as, std::uint16_t argument);
/// else: switches the innermost block.
ErrorCode elseDirective(Assembler& as, std::uint16_t argument);
/// endif: closes the innermost block.
ErrorCode endifDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
