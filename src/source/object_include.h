#pragma once

#include "core/error_code.h"

#include <string>

namespace zelk {

struct Assembler;

/// Places the bytes of a binary file at the location counter (at most 16384).
ErrorCode readBinaryInclude(Assembler& as, const std::string& name);
/// Places the data of an S-record or Intel-hex file at the location counter.
ErrorCode readRecordInclude(Assembler& as, const std::string& name);

} // namespace zelk
