#include "directives/character_map.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode cmapDirective(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
