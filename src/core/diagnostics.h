#pragma once

#include "core/error_code.h"

#include <string>

namespace zelk {

struct Assembler;
class InputFile;

/// Counts an assembly error, echoes the current line with the error's position and its
/// location to the console and the listing, and drops the rest of the line. Error 10 (no
/// memory) ends the run with exit code 4.
void reportError(Assembler& as, ErrorCode code);

/// Notes a file just opened for reading (a source or an object file). When pass 2 finds it
/// changed or replaced since pass 1 opened it, prints "File %s changed during assembly." on the
/// console and in the listing and ends the run with exit code 2: the passes would not read the
/// same text.
void checkFileUnchanged(Assembler& as, const std::string& name, InputFile& file);

/// With --max-errors, once the errors of the pass reach the limit: says so (on the console and
/// in the listing) and ends the run with exit code 3.
void stopAtErrorLimit(Assembler& as);

/// Prints an internal error's text (already formatted, with its newline) on the console and
/// ends the run with exit code 127.
[[noreturn]] void internalError(Assembler& as, const std::string& text);

} // namespace zelk
