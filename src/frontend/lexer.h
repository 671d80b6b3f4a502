#pragma once

#include "core/options.h"
#include "frontend/lexer_state.h"
#include "frontend/tokens.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// Returns the next token of the source. With labelField (label and mnemonic fields, skipped
/// text) identifiers are never looked up; in operands numbers and symbols push their values.
Token nextToken(Assembler& as, bool labelField);

/// The next token of an operand in the classic layout: as nextToken(as, false), except that
/// blanks after a complete operand (a value, ")", the index register, or the mnemonic of an
/// operand kind that takes none) begin a comment field, which is read as the line's end; with
/// insideParentheses, in a dialect whose parentheses hold blanks, they are passed over.
Token nextClassicOperandToken(Assembler& as, bool insideParentheses);

/// The label-field reader, a shortcut of the statement loop past the general scan: reads the next
/// token when it is an identifier spelt exactly name (a word of three to eight characters,
/// core/names.h) after at least one blank, outside a structure definition, with no token
/// pending (the mnemonic after a label), and ends in exactly the state nextToken (labelField
/// true) would leave. For anything else it changes nothing and returns false.
bool readLabelFieldName(Assembler& as, std::uint64_t name, int length);

/// Reads the second token of a line end when it is the next one, as nextToken would; false
/// (nothing changed) otherwise.
bool readSecondLineEnd(LexerState& lexer);

// What the lexer's readers share with the direct operand path, which reads the tokens of an
// operand it has checked.

/// Takes the identifier of length characters at start into tokenText (its word, its length, and
/// whether it begins the line) and finishes its token as token.
Token takeIdentifier(Assembler& as, const char* start, int length, Token token);

/// Reads the name of length characters at start, which is no keyword, as the next token of an
/// operand, as nextToken would: its symbol's value is pushed (Unresolved for a forward
/// reference), and the token is "<number>", BadToken for a macro's name in pass 2, or
/// Token::Reported when the stack was full.
Token readOperandName(Assembler& as, const char* start, int length);

/// Reads the string whose opening quote is at start as the next token of an operand, as
/// nextToken would: its text is pushed, and the token is "<string>" (BadString for a malformed
/// one, Token::Reported when the stack was full).
Token readOperandString(Assembler& as, const char* start);

/// The rule of place for hi, lo and x (keyword), which ends before next: whether the name is the
/// keyword here, in the label field (labelField) or in an operand right after a comma
/// (afterComma) or elsewhere. Everywhere, unless the dialect tells them by their place: then x
/// is the index register only after a comma, and hi and lo are prefixes only directly before "(".
inline bool keywordHere(const AssemblyOptions& options, Token keyword, bool labelField,
                        bool afterComma, const char* next) {
  if (!options.dialect.keywordsByPlace)
    return true;
  if (labelField)
    return false;
  if (keyword == Token::X)
    return afterComma;
  return *next == '(';
}

} // namespace zelk
