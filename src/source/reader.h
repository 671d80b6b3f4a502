#pragma once

#include "core/error_code.h"

#include <cstdint>
#include <string>

namespace zelk {

struct Assembler;

/// Pushes a file frame for name; false when it could not (the error was reported).
bool openSourceFile(Assembler& as, const std::string& name);
/// Pushes a file frame that opens path and is known in messages as name.
bool openSourceFile(Assembler& as, const std::string& name, const std::string& path);
/// Whether path opens as a file to read: the search for a source or include file asks this, and
/// the file stays open for the openSourceFile of path that follows.
bool findSourceFile(Assembler& as, const std::string& path);
/// Fills lineBuffer with the next line; false at the end of the input.
bool readSourceLine(Assembler& as);
/// Line number of the innermost frame that is a file.
std::uint32_t enclosingFileLine(const Assembler& as);
/// File number of the innermost frame that is a file.
std::int32_t enclosingFileNumber(const Assembler& as);
/// Line number of the main source file (the bottom frame); 0 when no file is open.
std::uint32_t mainFileLine(const Assembler& as);
/// Handler of include: a source file is pushed, an object file is placed at once.
ErrorCode includeDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
