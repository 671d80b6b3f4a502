#include "directives/conditional.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode ifDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode elseDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode endifDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
