#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// rept COUNT ... endr: the body COUNT times.
ErrorCode reptDirective(Assembler& as, std::uint16_t argument);
/// irp NAME,a,b,... endr: the body once for each value, NAME standing for it.
ErrorCode irpDirective(Assembler& as, std::uint16_t argument);
/// while COND ... endw: the body while COND holds, tested before each round; the test line
/// of a round that ends runs this again, which starts the next round or lets the block end.
ErrorCode whileDirective(Assembler& as, std::uint16_t argument);
/// endr (argument 0) and endw (1) outside a block: an error.
ErrorCode endRepeatDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
