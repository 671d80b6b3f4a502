#include "directives/location.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode orgDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode segmentDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode reserveDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode alignDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode memsizeDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode endDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode nopDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }
ErrorCode optimizeDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
