#pragma once

#include "core/diagnostic_state.h"
#include "core/error_code.h"
#include "core/warnings.h"

#include <string>

namespace zelk {

struct Assembler;
class InputFile;

/// Counts an assembly error, echoes the current line with the error's position and its
/// location to the console and the listing, and drops the rest of the line. Error 10 (no
/// memory) ends the run with exit code 4.
void reportError(Assembler& as, ErrorCode code);

/// Reports an assembly error as reportError does, with its own GNU-form text (naming its
/// subject), the span of its subject in the current line (1-based columns, end one past the
/// last; 0 for the error's usual column) and hints; the classic form keeps the error's text and
/// shows the hints on the console only.
void reportErrorNamed(Assembler& as, ErrorCode code, std::string text, std::uint32_t column = 0,
                      std::uint32_t endColumn = 0, std::vector<std::string> hints = {});

/// Reports an error whose message is text (without its final period), with no number, as
/// reportError reports a numbered one.
void reportErrorText(Assembler& as, const std::string& text);
/// Reports a warning the source asks for (the warning directive) at the current statement,
/// whatever -W asked: "Warning: text" in the classic form; an error with --warnings=error.
void reportSourceWarning(Assembler& as, const std::string& text);

/// Whether the run gives warning: asked for by -W or its name. A cheap test for the code that
/// would have to work to find out whether to warn.
bool warningOn(const Assembler& as, Warning warning);

/// Raises a named warning at the current statement, in pass 2 only (a warning is given once),
/// when the run gives it: text says what is wrong; column and endColumn span its subject in the
/// current line (0: none known). With --warnings=error it is an error (counted; the run fails).
/// The rest of the line is read on as if nothing happened.
void reportWarning(Assembler& as, Warning warning, std::string text, std::uint32_t column = 0,
                   std::uint32_t endColumn = 0);

/// Raises a named warning at a place outside the current statement (a label's definition),
/// when the run gives it.
void reportWarningAt(Assembler& as, Warning warning, std::string text, const SourcePlace& place);

/// Counts the error of a label that pass 1 left undefined and reports it at its first use.
void reportUndefinedLabel(Assembler& as, const char* name, std::uint32_t mainLine);

/// Notes the line of an if that opens a conditional block, where the run keeps places;
/// closeIf forgets the innermost one, as its endif closes it.
void noteOpenIf(Assembler& as);
/// Forgets the innermost if that noteOpenIf noted.
void closeIf(Assembler& as);
/// Counts and reports "If without endif" at the end of a pass: the classic form as a message of
/// the run; the other forms at the innermost if left open, with a note at each enclosing one.
void reportIfWithoutEndif(Assembler& as);

/// Hands a finished diagnostic to every consumer: the classic form (console and listing), the
/// GNU form when chosen, and the installed collector.
void deliverDiagnostic(Assembler& as, const Diagnostic& diagnostic);

/// Notes a file just opened for reading (a source or an object file). When pass 2 finds it
/// changed or replaced since pass 1 opened it, prints "File %s changed during assembly." on the
/// console and in the listing and ends the run with exit code 2: the passes would not read the
/// same text.
void checkFileUnchanged(Assembler& as, const std::string& name, InputFile& file);

/// With --max-errors, once the errors of the pass reach the limit: says so (on the console and
/// in the listing) and ends the run with exit code 3.
void stopAtErrorLimit(Assembler& as);

} // namespace zelk
