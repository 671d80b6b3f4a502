#pragma once

#include "isa/instruction_set.h"

#include <cstdint>
#include <string>

namespace zelk {

/// One instruction read from its bytes: a view of the instruction set by opcode.
struct DecodedInstruction {
  const InstructionForm* form = nullptr; ///< nullptr: the processor does not define the opcode
  std::uint8_t length = 1;               ///< bytes, the opcode included
  std::uint8_t mask = 0;                 ///< the mask of aim, oim, eim, tim
  std::uint16_t operand = 0; ///< the value, address, offset or (for a branch) target address
};

/// The instruction whose bytes (as many as it has, at most three) start at address.
DecodedInstruction decodeInstruction(Processor processor, const std::uint8_t* bytes,
                                     std::uint16_t address);

/// The operand as source text: "#$10", "#$1234", "$40", "$1234", "$03,x", "#$0f,$40",
/// "#$0f,$03,x"; a branch shows its target; empty for an inherent instruction.
std::string operandText(const DecodedInstruction& instruction);

/// One instruction read back as source text.
struct Disassembly {
  std::string text;    ///< "ldaa #$10", "beq $e021"; "fcb $02" for an undefined opcode
  std::uint8_t length; ///< bytes, the opcode included
};

/// The instruction at address as source text, with its length.
Disassembly disassemble(Processor processor, const std::uint8_t* bytes, std::uint16_t address);

} // namespace zelk
