/*
 * Cuts a value into one, two or four bytes, highest first, and hands them to emitBytes in one
 * call, returning its pending error. Higher bits are dropped: emitWord of 0x12345 places 0x23,
 * then 0x45.
 */
#include "image/emit.h"

#include "driver/assembler.h"

namespace zelk {

ErrorCode emitByte(Assembler& as, std::uint32_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  return emitBytes(as, &byte, 1);
}

ErrorCode emitWord(Assembler& as, std::uint32_t value) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value)};
  return emitBytes(as, bytes, 2);
}

ErrorCode emitLong(Assembler& as, std::uint32_t value) {
  const std::uint8_t bytes[] = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return emitBytes(as, bytes, 4);
}

} // namespace zelk
