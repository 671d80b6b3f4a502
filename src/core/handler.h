#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The signature of every statement handler: the run and the row's 16-bit argument.
using Handler = ErrorCode (*)(Assembler& as, std::uint16_t argument);

} // namespace zelk
