#include "directives/structures.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode structDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
