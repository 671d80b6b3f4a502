#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// cmap: resets, fills or sets entries of the character map.
ErrorCode cmapDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
