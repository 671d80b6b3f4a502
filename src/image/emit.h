#pragma once

// The one header of an operation that includes the run object: every instruction and data
// statement places its bytes through these functions, and compiled inline into the encoders and
// directives they save 0.9% of the instructions of code-50k (tools/check_layers.py lists the
// exception).
#include "core/assembler.h"
#include "core/error_code.h"

#include <cstddef>
#include <cstdint>

namespace zelk {

/// Notes the error of a statement that starts at or above the memory size and holds bytes:
/// being outside the limit outweighs an overwrite, whichever byte found that.
inline void checkMemoryLimit(Assembler& as, std::size_t count) {
  const LocationState& location = as.location;
  if (count != 0 && location.memsizeLimit != 0 && location.locationCounter >= location.memsizeLimit)
    as.statement.pendingError = ErrorCode::OutsideMemory;
}

/// Places count bytes one after another, as that many emitByte calls would; returns the
/// pending error. Inline, as every instruction places its bytes with one call.
inline ErrorCode emitBytes(Assembler& as, const std::uint8_t* bytes, std::size_t count) {
  StatementState& statement = as.statement;
  const LocationState& location = as.location;
  if (location.currentSegment != segment::bss) {
    // Only pass 1 finds overwritten memory: pass 2 writes the same places again.
    const bool checkOverwrite = as.run.pass == 1;
    for (std::size_t i = 0; i < count; ++i) {
      auto address = static_cast<std::uint16_t>(location.locationCounter + statement.byteCount + i);
      if (checkOverwrite && as.image.isUsed(address))
        statement.pendingError = ErrorCode::OverwritingMemory;
      as.image.put(address, bytes[i]);
    }
  }
  statement.byteCount = static_cast<std::uint16_t>(statement.byteCount + count);
  // The limit applies to where the statement starts, not to each of its bytes.
  checkMemoryLimit(as, count);
  return statement.pendingError;
}

/// Reserves count bytes without writing or marking them, in any segment: they are counted as
/// the bss segment counts its bytes, and the listing shows none. Returns the pending error.
inline ErrorCode reserveBytes(Assembler& as, std::size_t count) {
  StatementState& statement = as.statement;
  statement.byteCount = static_cast<std::uint16_t>(statement.byteCount + count);
  statement.reservedOnly = true;
  checkMemoryLimit(as, count);
  return statement.pendingError;
}

/// Places the low 8 bits of value at the location counter plus the statement's byte count and
/// counts it; returns the statement's pending error (24 or 25), or 0.
inline ErrorCode emitByte(Assembler& as, std::uint32_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  return emitBytes(as, &byte, 1);
}

/// Places a 16-bit word, high byte first; returns the pending error.
inline ErrorCode emitWord(Assembler& as, std::uint32_t value) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value)};
  return emitBytes(as, bytes, 2);
}

/// Places a 32-bit long word, high word first; returns the pending error.
inline ErrorCode emitLong(Assembler& as, std::uint32_t value) {
  const std::uint8_t bytes[] = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return emitBytes(as, bytes, 4);
}

} // namespace zelk
