#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// org: sets the location counter; a label on the line names the new origin.
ErrorCode orgDirective(Assembler& as, std::uint16_t argument);
/// code, data, bss (argument 0, 1, 2): selects a segment and its saved counter.
ErrorCode segmentDirective(Assembler& as, std::uint16_t segment);
/// ds and rmb (argument 0): reserves bytes.
ErrorCode reserveDirective(Assembler& as, std::uint16_t argument);
/// rorg (classic layout): starts a block at the given origin, laid out as the bss segment is.
ErrorCode rorgDirective(Assembler& as, std::uint16_t argument);
/// rend (classic layout): ends the rorg block, back at the counter and segment before it.
ErrorCode rendDirective(Assembler& as, std::uint16_t argument);
/// align (argument 1): pads to a boundary with zeros; with the extensions (argument 2) "align
/// N,fill" pads with the fill byte.
ErrorCode alignDirective(Assembler& as, std::uint16_t argument);
/// fill COUNT,VALUE (the extensions): places the byte VALUE COUNT times.
ErrorCode fillDirective(Assembler& as, std::uint16_t argument);
/// memsize: sets the target memory size.
ErrorCode memsizeDirective(Assembler& as, std::uint16_t argument);
/// end: sets the start address; reading goes on.
ErrorCode endDirective(Assembler& as, std::uint16_t argument);
/// nop with an optional count (argument: the opcode).
ErrorCode nopDirective(Assembler& as, std::uint16_t opcode);
/// opt (argument 0) and noopt (argument 0xFFFF).
ErrorCode optimizeDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
