#pragma once

#include "frontend/tokens.h"

#include <cstddef>
#include <string>

namespace zelk {

struct Assembler;

/// Returns the next token of the source. With labelField (label and mnemonic fields, skipped
/// text) identifiers are never looked up; in operands numbers and symbols push their values.
Token nextToken(Assembler& as, bool labelField);

/// Decodes the backslash escapes of text in place; the result may hold NUL bytes.
void decodeEscapes(std::string& text);

} // namespace zelk
