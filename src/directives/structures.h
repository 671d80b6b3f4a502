#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// struct: defines the structure's name with its size once its definition is parsed.
ErrorCode structDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
