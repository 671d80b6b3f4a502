#pragma once

#include "sim/board.h"

#include <cstdint>
#include <string>

namespace zelk {

/// One instruction read back as source text.
struct Disassembly {
  std::string text;    ///< "ldaa #$10", "beq $e021"; "fcb $02" for an undefined opcode
  std::uint8_t length; ///< bytes, the opcode included
};

/// The instruction whose bytes (as many as it has, at most three) start at address.
Disassembly disassemble(Processor processor, const std::uint8_t* bytes, std::uint16_t address);

} // namespace zelk
