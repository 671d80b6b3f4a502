#include "codegen/opcode_table.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholder until the table is built.
const OpcodeEntry* findOpcode(const Assembler& as, const char* name) {
  (void)as;
  (void)name;
  return nullptr;
}

const OpcodeEntry& assignmentRow() {
  static constexpr OpcodeEntry row{nullptr, Token::KindExpression, 2, 0, 0, nullptr, 1};
  return row;
}

} // namespace zelk
