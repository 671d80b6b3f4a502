#pragma once

#include "core/error_code.h"

#include <string>

namespace zelk {

struct Assembler;

/// Counts an assembly error, echoes the current line with the error's position and its
/// location to the console and the listing, and drops the rest of the line. Error 10 (no
/// memory) ends the run with exit code 4.
void reportError(Assembler& as, ErrorCode code);

/// Prints an internal error's text (already formatted, with its newline) on the console and
/// ends the run with exit code 127.
[[noreturn]] void internalError(Assembler& as, const std::string& text);

} // namespace zelk
