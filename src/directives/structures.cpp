#include "directives/structures.h"

#include "core/assembler.h"

#include <string>

namespace zelk {

// Section 4 (structure) with size class 0: the name stands for the whole structure.
constexpr std::uint8_t structureFlags = 0x40;

ErrorCode structDirective(Assembler& as, std::uint16_t) {
  OperandState& operand = as.operand;
  // After the last member the offset is the structure's size when it began at 0.
  auto size = static_cast<std::int16_t>(operand.structOffset);
  DefineResult result =
      as.symbols.define(operand.structName, size, SymbolKind::Fixed, structureFlags, as.run.pass);
  // The definition is over whatever the outcome: the name is released and the lexer goes back
  // to reading statements.
  operand.structName = std::string();
  as.lexer.endStructMode();
  as.values.clear();
  return definitionError(result);
}

} // namespace zelk
