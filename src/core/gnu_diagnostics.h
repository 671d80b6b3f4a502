#pragma once

#include "core/diagnostic_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

struct Assembler;
struct Symbol;

/// Writes an error of the current statement in the GNU form on standard error: the files that
/// include the current one ("In file included from a.zlk:3:"), "file:line:column: error:
/// message", the line with a caret under the column (0 when none is known: column 1), and a
/// note for each macro expansion the line belongs to, at the line that expanded it.
void writeGnuError(Assembler& as, const char* message, std::uint32_t column);
/// Writes "zelk: kind: text" on standard error: a message without a source position.
void writeGnuMessage(Assembler& as, const char* kind, const std::string& text);
/// Notes, once for each name, where an operand of pass 1 named name while it was undefined.
void noteFirstUse(Assembler& as, std::string_view name);
/// Writes the error of a label that pass 1 left undefined, at its first use.
void writeGnuUndefined(Assembler& as, const Symbol& symbol);
/// The file that the frame at level of the input stack reads, by the name the run opened it
/// under (the main file as found, before its name was put in lower case).
const std::string& openedName(const Assembler& as, int level);

} // namespace zelk
