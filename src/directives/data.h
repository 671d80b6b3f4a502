#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// db, fcb, fcc: places bytes; strings go through the character map.
ErrorCode byteData(Assembler& as, std::uint16_t argument);
/// fcc of the classic layout: "fcc /text/" with any delimiter, or "fcc n,text" (n characters).
ErrorCode classicTextData(Assembler& as, std::uint16_t argument);
/// dw, fcw, fdb (argument 0: 16-bit words), dd (argument 1: 32-bit long words) and ddb
/// (argument 2: 16-bit words low byte first).
ErrorCode wordData(Assembler& as, std::uint16_t argument);
/// equ (argument 0: fixed) and set or `=` (argument 1: variable).
ErrorCode equateDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
