#include "image/emit.h"

#include "driver/assembler.h"

namespace zelk {

ErrorCode emitByte(Assembler& as, std::uint32_t value) {
  StatementState& statement = as.statement;
  const LocationState& location = as.location;
  auto address = static_cast<std::uint16_t>(location.locationCounter + statement.byteCount);
  if (location.currentSegment != segment::bss) {
    if (as.run.pass == 1 && as.image.isUsed(address))
      statement.pendingError = ErrorCode::OverwritingMemory;
    as.image.put(address, static_cast<std::uint8_t>(value));
  }
  ++statement.byteCount;
  // The limit applies to where the statement starts, not to each of its bytes.
  if (location.memsizeLimit != 0 && location.locationCounter >= location.memsizeLimit)
    statement.pendingError = ErrorCode::OutsideMemory;
  return statement.pendingError;
}

ErrorCode emitWord(Assembler& as, std::uint32_t value) {
  (void)emitByte(as, value >> 8);
  return emitByte(as, value);
}

ErrorCode emitLong(Assembler& as, std::uint32_t value) {
  (void)emitWord(as, value >> 16);
  return emitWord(as, value);
}

} // namespace zelk
