/*
 * Turns the bytes at one address into assembler text with a single table lookup: the opcode picks
 * the row, the row's mode picks the operand's format, and its length goes back with the text.
 */
#include "sim/disassembler.h"

#include "host/host.h"
#include "sim/instruction_table.h"

namespace zelk {

Disassembly disassemble(Processor processor, const std::uint8_t* bytes, std::uint16_t address) {
  const InstructionInfo& row = instructionTable[bytes[0]];
  bool defined = (processor == Processor::M6801 ? row.cycles6801 : row.cycles6800) != 0;
  // Comes before name is built, since an undefined row's mnemonic is nullptr, which std::string
  // can't be made from.
  if (!defined)
    return {formatText("fcb $%02x", bytes[0]), 1};
  std::string name = row.mnemonic;
  unsigned word = row.length == 3 ? static_cast<unsigned>(bytes[1] << 8 | bytes[2]) : 0;
  switch (row.mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    return {name, row.length};
  case AddressMode::Immediate:
    return {formatText("%s #$%02x", name.c_str(), bytes[1]), row.length};
  case AddressMode::ImmediateWord:
    return {formatText("%s #$%04x", name.c_str(), word), row.length};
  case AddressMode::Direct:
    return {formatText("%s $%02x", name.c_str(), bytes[1]), row.length};
  case AddressMode::Indexed:
    return {formatText("%s $%02x,x", name.c_str(), bytes[1]), row.length};
  case AddressMode::Extended:
    return {formatText("%s $%04x", name.c_str(), word), row.length};
  case AddressMode::Relative: {
    // The displacement counts from the next instruction and the cast wraps at 64K: $20 $fe at
    // $e000 gives $e000.
    auto target = static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(bytes[1]));
    return {formatText("%s $%04x", name.c_str(), target), row.length};
  }
  }
  return {name, row.length};
}

} // namespace zelk
