#pragma once

#include "frontend/lexer_state.h"
#include "frontend/tokens.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

struct Assembler;

/// Returns the next token of the source. With labelField (label and mnemonic fields, skipped
/// text) identifiers are never looked up; in operands numbers and symbols push their values.
/// Where a statement begins, a line that is empty or a comment from its first column and is not
/// listed is an empty statement that changes nothing, and is passed over.
Token nextToken(Assembler& as, bool labelField);

/// The next token of an operand in the classic layout: as nextToken(as, false), except that
/// blanks after a complete operand (a value, ")", the index register, or the mnemonic of an
/// operand kind that takes none) begin a comment field, which is read as the line's end.
Token nextClassicOperandToken(Assembler& as);

/// A name of three to eight characters as one word, character i at bits 8i, as the lexer
/// holds the last identifier in tokenWord, with its length.
struct NameWord {
  std::uint64_t word; ///< the characters
  int length;         ///< how many
};

/// The word of name, which holds three to eight characters.
constexpr NameWord nameWordOf(std::string_view name) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return {word, static_cast<int>(name.size())};
}

/// Reads the next token in the label field when it is an identifier spelt exactly name (no
/// keyword) after at least one blank, outside a structure definition and under either usual
/// comparison, as nextToken would read it; otherwise changes nothing and returns false.
bool readLabelFieldName(Assembler& as, NameWord name);

/// Reads the next token in the label field when it is an identifier of three characters or
/// more after at least one blank, outside a structure definition and under either usual
/// comparison, as nextToken would read it; otherwise changes nothing and returns false.
bool readLabelFieldIdentifier(Assembler& as);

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

/// takePendingKind on the lexer's state itself, for callers that can inline it.
inline bool takePendingKind(LexerState& lexer) {
  const Token kind = lexer.pendingToken;
  if (lexer.structMode || kind == Token::Error || kind == Token::KindStruct)
    return false;
  lexer.pendingToken = Token::Error;
  lexer.lastToken = kind;
  return true;
}

/// A number or a name that the next token of an operand is, found without reading it.
struct OperandAtom {
  const char* start;    ///< its first character
  const char* end;      ///< the character after it
  bool isName;          ///< a name, to be resolved when read; else a number
  std::uint32_t number; ///< a number's value
};

/// Finds the token at pos (after blanks) when it is a decimal or $ hexadecimal number, or a
/// name that is no keyword, outside a structure definition; changes nothing.
bool findOperandAtom(const Assembler& as, const char* pos, OperandAtom& atom);

/// Reads atom as nextToken (labelField false) would read it as the next token: pushes its
/// value, a name resolved, and returns the token. The tokens between the last one read and
/// atom, which findOperandAtom found, are passed over: the atom's reading replaces all they
/// would leave in the lexer.
Token readOperandAtom(Assembler& as, const OperandAtom& atom);

/// Whether the text at pos is the keyword x, as readQuickToken reads it.
bool indexRegisterAt(const Assembler& as, const char* pos);

/// Reads the keyword x at pos, which indexRegisterAt found, as readQuickToken would.
void readIndexRegisterAt(Assembler& as, const char* pos);

/// Reads both tokens of the line end at pos, a line feed or a comment that follows the last
/// token read (blanks between), as two calls of readQuickToken would: the line is used up, and
/// the second token leaves the line state Reading. Inline, as every operand ends with it.
inline void readOperandLineEnd(LexerState& lexer, const char* pos) {
  lexer.tokenStart = pos;
  lexer.scanPos = emptyText;
  lexer.lineState = LineState::Reading;
  lexer.lastToken = Token::Newline;
}

} // namespace zelk
