#pragma once

#include "core/diagnostic_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

struct Assembler;

/// Fills the places of a diagnostic of the current statement: the line the top of the input
/// stack reads (the line of a macro's definition for an expansion) with the subject's columns
/// (0: column 1, none known), the files that include it, and a note for each macro expansion
/// the line belongs to, at the line that expanded it.
void placeDiagnostic(Assembler& as, Diagnostic& diagnostic, std::uint32_t column,
                     std::uint32_t endColumn);
/// Writes a diagnostic in the GNU form on standard error: the files that include its file
/// ("In file included from a.zlk:3:"), "file:line:column: error: message", the line with a
/// caret under the column, its notes and hints; "zelk: error: message" without a place.
void writeGnuDiagnostic(Assembler& as, const Diagnostic& diagnostic);
/// Notes, once for each name, where an operand of pass 1 named name while it was undefined.
void noteFirstUse(Assembler& as, std::string_view name);
/// Where a label that pass 1 left undefined was used first; at its main-file line when not
/// noted.
SourcePlace firstUseOf(Assembler& as, const char* name, std::uint32_t mainLine);
/// The place of the current statement's line, in the file as found on disk.
SourcePlace currentPlace(Assembler& as);
/// Where the current statement stands: the file as found and the line (for a line of a macro
/// expansion, the line of the definition it came from when that is known, else the nearest line
/// of a file below it), and the column of at when it points into that line.
struct StatementPlace {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0; ///< 1-based, in characters of the file's line; 0 when not known
};
/// The place of the current statement, with the column of at (a character of the line buffer,
/// or nullptr).
StatementPlace statementPlace(Assembler& as, const char* at);
/// The file that the frame at level of the input stack reads, by the name the run opened it
/// under (the main file as found, before its name was put in lower case).
const std::string& openedName(const Assembler& as, int level);

} // namespace zelk
