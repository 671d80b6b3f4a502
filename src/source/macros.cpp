#include "source/macros.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until the macro processor is built.
ErrorCode macroDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode endMacroExpansion(Assembler&, std::uint16_t) { return ErrorCode::OutsideMacro; }

ErrorCode returnArgument(Assembler&, std::uint16_t argument) {
  return static_cast<ErrorCode>(argument);
}

void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body) {
  (void)as;
  (void)name;
  (void)body;
}

bool expandMacroLine(Assembler& as) {
  (void)as;
  return true;
}

} // namespace zelk
