#include "directives/data.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode byteData(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode wordData(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode equateDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
