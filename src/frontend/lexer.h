#pragma once

#include "frontend/tokens.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

struct Assembler;

/// Returns the next token of the source. With labelField (label and mnemonic fields, skipped
/// text) identifiers are never looked up; in operands numbers and symbols push their values.
/// Where a statement begins, a line that is empty or a comment from its first column and is not
/// listed is an empty statement that changes nothing, and is passed over.
Token nextToken(Assembler& as, bool labelField);

/// Tokens of an operand outside a structure definition that the parser can have without a scan.
enum class QuickToken : std::uint8_t {
  Hash,          ///< "#"
  Comma,         ///< ","
  IndexRegister, ///< the keyword x
  LineEnd,       ///< the first token of a line end, read at a line feed or a comment
  SecondLineEnd, ///< the second token of a line end
  Plus,          ///< "+"
  Minus,         ///< "-"
  Ampersand,     ///< "&" (not "&&")
  Bar,           ///< "|" (not "||")
  None,          ///< none of them
};

/// The set of one quick token, to be combined with |.
constexpr unsigned quickSet(QuickToken quick) { return 1u << static_cast<unsigned>(quick); }

/// Reads the next token when it is one of the quick tokens of set, leaving the lexer exactly as
/// nextToken (labelField false) would, and returns which it was; otherwise changes nothing and
/// returns QuickToken::None.
QuickToken readQuickToken(Assembler& as, unsigned set);

/// Takes the pending operand kind, as nextToken would return it, when it is not "<struct>" and
/// no structure is being defined; false (nothing changed) otherwise.
bool takePendingKind(Assembler& as);

/// Decodes the backslash escapes of text in place; the result may hold NUL bytes.
void decodeEscapes(std::string& text);

} // namespace zelk
