#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// nolist (0), list (1), page (2) and title (3).
ErrorCode listingControl(Assembler& as, std::uint16_t argument);

} // namespace zelk
