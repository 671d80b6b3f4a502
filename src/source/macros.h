#pragma once

#include "core/error_code.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

struct Assembler;

/// exitm, and the end of a body: pops the top macro frame.
ErrorCode endMacroExpansion(Assembler& as, std::uint16_t argument);
/// Starts an expansion of the macro with the rest of the raw line as its arguments.
void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body);
/// Fills lineBuffer with the next line of the top macro frame; true when the body ended and
/// the frame was popped (the line then belongs to the frame underneath).
bool expandMacroLine(Assembler& as);

} // namespace zelk
