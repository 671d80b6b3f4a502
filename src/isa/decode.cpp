/*
 * Turns instruction bytes into fields, and fields into source text. decodeInstruction looks the
 * first byte up in opcodeMap and fills in the length, mask and operand as the form's address mode
 * lays them out; operandText formats those fields by the same mode; disassemble runs both and puts
 * the mnemonic in front. A null form marks an opcode the processor lacks, and is tested before the
 * form is used.
 */
#include "isa/decode.h"

#include "host/host.h"

namespace zelk {

DecodedInstruction decodeInstruction(Processor processor, const std::uint8_t* bytes,
                                     std::uint16_t address) {
  const InstructionForm& form = opcodeMap[bytes[0]];
  DecodedInstruction decoded;
  // The defaults go back as they are, a null form with length 1, so a caller can step over the
  // byte.
  if (form.mnemonic == nullptr || !form.on(processor))
    return decoded;
  // Points into the constant opcodeMap, so it stays valid after bytes is gone.
  decoded.form = &form;
  decoded.length = form.length();
  switch (form.mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    break;
  case AddressMode::Immediate:
  case AddressMode::Direct:
  case AddressMode::Indexed:
    decoded.operand = bytes[1];
    break;
  case AddressMode::ImmediateWord:
  case AddressMode::Extended:
    decoded.operand = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    break;
  case AddressMode::Relative:
    // The displacement counts from the next instruction, two bytes on, and the sum wraps at 16
    // bits: $ffc0 + 2 + $7f is $10041, kept as $0041.
    decoded.operand = static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(bytes[1]));
    break;
  case AddressMode::BitDirect:
  case AddressMode::BitIndexed:
    decoded.mask = bytes[1];
    decoded.operand = bytes[2];
    break;
  }
  return decoded;
}

std::string operandText(const DecodedInstruction& instruction) {
  if (instruction.form == nullptr)
    return {};
  const unsigned operand = instruction.operand;
  switch (instruction.form->mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    return {};
  case AddressMode::Immediate:
    return formatText("#$%02x", operand);
  case AddressMode::ImmediateWord:
    return formatText("#$%04x", operand);
  case AddressMode::Direct:
    return formatText("$%02x", operand);
  case AddressMode::Indexed:
    return formatText("$%02x,x", operand);
  case AddressMode::Extended:
  case AddressMode::Relative:
    return formatText("$%04x", operand);
  case AddressMode::BitDirect:
    return formatText("#$%02x,$%02x", unsigned{instruction.mask}, operand);
  case AddressMode::BitIndexed:
    return formatText("#$%02x,$%02x,x", unsigned{instruction.mask}, operand);
  }
  return {};
}

Disassembly disassemble(Processor processor, const std::uint8_t* bytes, std::uint16_t address) {
  const DecodedInstruction decoded = decodeInstruction(processor, bytes, address);
  if (decoded.form == nullptr)
    return {formatText("fcb $%02x", unsigned{bytes[0]}), 1};
  std::string text = decoded.form->mnemonic;
  const std::string operand = operandText(decoded);
  if (!operand.empty())
    text += " " + operand;
  return {text, decoded.length};
}

} // namespace zelk
