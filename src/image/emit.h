#pragma once

#include "driver/error_code.h"

#include <cstddef>
#include <cstdint>

namespace zelk {

struct Assembler;

/// Places count bytes one after another, as that many emitByte calls would; returns the
/// pending error.
ErrorCode emitBytes(Assembler& as, const std::uint8_t* bytes, std::size_t count);
/// Places the low 8 bits of value at the location counter plus the statement's byte count and
/// counts it; returns the statement's pending error (24 or 25), or 0.
ErrorCode emitByte(Assembler& as, std::uint32_t value);
/// Places a 16-bit word, high byte first; returns the pending error.
ErrorCode emitWord(Assembler& as, std::uint32_t value);
/// Places a 32-bit long word, high word first; returns the pending error.
ErrorCode emitLong(Assembler& as, std::uint32_t value);

} // namespace zelk
