#pragma once

#include "core/error_code.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

struct Assembler;

/// exitm, and the end of a body: pops the top macro frame.
ErrorCode endMacroExpansion(Assembler& as, std::uint16_t argument);
/// Starts an expansion of the macro with the rest of the raw line as its arguments.
void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body);
/// The name a macro is known by: name itself, or in the classic layout name folded to lower
/// case into buffer, which has room for it (an identifier of at most 31 characters).
std::string_view macroKey(const Assembler& as, std::string_view name, char* buffer);
/// Whether the definition of the macro known by key has been read in this pass (pass 2 of the
/// classic layout keeps count).
bool definedInPass(const Assembler& as, std::string_view key);
/// Fills lineBuffer with the next line of the top macro frame; true when the body ended and
/// the frame was popped (the line then belongs to the frame underneath).
bool expandMacroLine(Assembler& as);

} // namespace zelk
