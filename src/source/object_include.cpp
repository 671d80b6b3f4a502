#include "source/object_include.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until object-file inclusion is built.
ErrorCode readBinaryInclude(Assembler&, const std::string&) { return ErrorCode::FileNotFound; }
ErrorCode readRecordInclude(Assembler&, const std::string&) { return ErrorCode::FileNotFound; }

} // namespace zelk
