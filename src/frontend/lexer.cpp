#include "frontend/lexer.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "core/name_notes.h"
#include "frontend/lexical_rules.h"
#include "source/local_labels.h"
#include "source/reader.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace zelk {

/// Whether the star whose next character is at pos sets the origin ("*=" or "* ="), as the classic
/// layout writes org, rather than beginning a comment line.
static bool setsOrigin(const AssemblyOptions& options, const char* pos) {
  if (!options.dialect.hasStarOrigin)
    return false;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  return *pos == '=';
}

/// Whether a line that begins with c holds nothing but its line end: it is empty, or a semicolon
/// or a star in its first column makes all of it a comment. (A line that begins with blanks is
/// left to the scan.)
static bool onlyLineEnd(char c) { return c == '\n' || c == ';' || c == '*'; }

/// Whether the line, which onlyLineEnd passes, holds a statement after all: in the classic
/// layout "*=" sets the origin.
static bool holdsOrigin(const AssemblyOptions& options, const char* line) {
  return line[0] == '*' && setsOrigin(options, line + 1);
}

/// Shortcut: where a statement begins, the line just read holds nothing but its line end and
/// is not listed, so it is an empty statement that changes nothing. Both tokens of its line end
/// are read at once, as nextToken would leave them, and so are those of the like lines after it.
/// Returns the token at the end of the input, or nothing when the next line is ready at scanPos.
/// Kept out of the token path, so that it stays short.
[[gnu::noinline]] static std::optional<Token> passEmptyLines(Assembler& as) {
  LexerState& lexer = as.lexer;
  const char* const line = as.input.lineBuffer;
  do {
    as.paths.count(StatementPath::EmptyLine);
    lexer.finishLineEnd(line);
    lexer.finishSecondLineEnd();
    if (!readSourceLine(as))
      return lexer.finishInputEnd();
    lexer.scanFrom(line);
  } while (onlyLineEnd(line[0]) && !as.statement.listThisLine && !holdsOrigin(as.options, line));
  return std::nullopt;
}

/// Handles a used-up line: the token the line-end protocol delivers, or nothing when a new line
/// is ready at scanPos. In the label field a used-up line is met only where a statement begins.
static std::optional<Token> nextLine(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  if (lexer.lineState == LineState::NewlineSent)
    return lexer.finishSecondLineEnd();
  if (!readSourceLine(as))
    return lexer.finishInputEnd();
  const char* const line = as.input.lineBuffer;
  lexer.scanFrom(line);
  // The gate of the empty-line shortcut.
  if (labelField && onlyLineEnd(line[0]) && !lexer.structMode && !as.statement.listThisLine &&
      as.paths.shortcuts() && !holdsOrigin(as.options, line))
    return passEmptyLines(as);
  return std::nullopt;
}

/// The token whose value was pushed with result. When the stack is full, the report drops the
/// rest of the line, and Reported makes the parser abandon the statement there without a second
/// report: any further token would already come from the next line.
static Token pushed(Assembler& as, ErrorCode result, Token token) {
  if (result == ErrorCode::None)
    return as.lexer.finishAs(token);
  reportError(as, ErrorCode::StackOverflow);
  return as.lexer.finishAs(Token::Reported);
}

/// The number token of value, read from start to end. Only operands carry values: in the label
/// and mnemonic fields, and in text skipped by conditional assembly, nothing reads them.
static Token numberToken(Assembler& as, bool labelField, const char* start, const char* end,
                         std::uint32_t value) {
  as.lexer.finishToken(Token::Number, start, end);
  if (labelField)
    return Token::Number;
  return pushed(as, as.values.pushNumber(static_cast<std::int32_t>(value)), Token::Number);
}

/// A number that starts with a decimal digit: decimal, 0x hexadecimal, 0b binary or radix#digits.
static Token scanDecimalLed(Assembler& as, bool labelField, const char* start) {
  NumberSpelling number = decimalLedNumber(start);
  // A number that runs on into letters may end in its radix's letter.
  if (isNameChar(*number.end) && as.options.dialect.suffixedNumbers) [[unlikely]]
    number = suffixedNumber(start);
  if (number.malformed)
    return as.lexer.finishToken(Token::BadToken, start, number.end);
  return numberToken(as, labelField, start, number.end, number.value);
}

/// A name of an operand that is not defined (yet). Pass 1 defined every name it met, so a name
/// pass 2 meets undefined is in text that pass 1 did not assemble: the passes disagree. In pass 1
/// the GNU form notes where it is used, in case it stays undefined.
[[gnu::cold, gnu::noinline]] static void undefinedName(Assembler& as, int pass,
                                                       std::string_view name) {
  if (pass == 2) {
    if (as.statement.pendingError == ErrorCode::None)
      as.statement.pendingError = ErrorCode::PhaseError;
    return;
  }
  noteFirstUse(as, name);
}

/// With -Wunused-label, pass 2 keeps every name an operand uses.
[[gnu::cold, gnu::noinline]] static void noteUse(Assembler& as, std::string_view name) {
  if (as.run.pass == 2)
    as.diagnostics.warnings.usedNames.emplace(name);
}

/// The symbol of the name in an operand becomes its value.
static Token resolveNamed(Assembler& as, std::string_view name) {
  const int pass = as.run.pass;
  SymbolTable::OperandLookup found =
      as.symbols.lookupOperand(name, as.statement.conditionalRow, as.input.mainLine(), pass);
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Use, name, as.lexer.tokenStart,
             std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength)));
  if (found.kind == SymbolKind::Fixed || found.kind == SymbolKind::Variable) {
    if (as.diagnostics.warnings.tracksUses) [[unlikely]]
      noteUse(as, name);
    return pushed(as, as.values.pushNumber(found.value), Token::Number);
  }
  if (found.kind == SymbolKind::Undefined && (pass == 2 || as.diagnostics.keepsPlaces))
    undefinedName(as, pass, name);
  // A forward reference or a macro name: its value is not known in pass 1, and a macro name in
  // an operand of pass 2 is malformed.
  Token token = found.kind == SymbolKind::Macro && pass == 2 ? Token::BadToken : Token::Number;
  return pushed(as, as.values.pushUnresolved(), token);
}

/// A local label in an operand stands for its full name in the current scope.
[[gnu::noinline]] static Token resolveLocalName(Assembler& as) {
  char buffer[maxLocalLabelName + 1];
  const std::string_view name = localLabelName(
      as, std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength)),
      buffer);
  if (name.empty()) {
    reportErrorText(as, "Local label name too long");
    return as.lexer.finishAs(Token::Reported);
  }
  return resolveNamed(as, name);
}

/// A name in an operand becomes the value of its symbol.
static Token resolveName(Assembler& as) {
  // The name's first character is the low byte of its word, which is at hand.
  if ((as.lexer.tokenWord & 0xff) == '.' && as.localScope.enabled())
    return resolveLocalName(as);
  return resolveNamed(
      as, std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength)));
}

/// Whether a name at start lies so well inside lineBuffer that the buffer goes on for the longest
/// name and two words more: it is then read a word or a block at a time, and the characters
/// after its end are never looked at.
static bool wellInside(const Assembler& as, const char* start) {
  constexpr std::size_t room = maxIdentifierLength + 2 * sizeof(std::uint64_t);
  const char* const line = as.input.lineBuffer;
  return std::endian::native == std::endian::little && std::less_equal<>()(line, start) &&
         std::less<>()(start, line + (sizeof as.input.lineBuffer - room));
}

/// Stores the identifier of length characters at start, whose first word is word, as the last
/// identifier: its text in tokenText, its word, its length, and whether it begins the line.
[[gnu::always_inline]] static inline void storeIdentifier(Assembler& as, const char* start,
                                                          int length, std::uint64_t word) {
  LexerState& lexer = as.lexer;
  char* const text = lexer.tokenText;
  assert(length > 0 && length <= maxIdentifierLength && "an identifier's length");
  // The mask changes no length an identifier has, and shows the compiler the bound.
  const std::size_t size = static_cast<std::size_t>(length) & maxIdentifierLength;
  // A name of up to eight characters is its word; a longer one is copied as a block of the
  // longest name's size where the line has room for it.
  constexpr std::size_t block = maxIdentifierLength + 1;
  static_assert(block <= sizeof lexer.tokenText &&
                (maxIdentifierLength & (maxIdentifierLength + 1)) == 0);
  if (std::endian::native == std::endian::little && size <= sizeof word)
    storeNameWord(text, word);
  else if (wellInside(as, start))
    std::memcpy(text, start, block);
  else
    std::memcpy(text, start, size);
  text[length] = '\0';
  lexer.tokenLength = length;
  lexer.tokenWord = word;
  lexer.inColumnOne = start == as.input.lineBuffer;
}

/// Copies the identifier of length characters at start into tokenText, with its word, its
/// length and whether it begins the line.
[[gnu::always_inline]] static inline void fillIdentifier(Assembler& as, const char* start,
                                                         int length) {
  const auto size = static_cast<std::size_t>(length);
  const std::uint64_t word = wellInside(as, start) ? nameWordWithin(start, size)
                                                   : loadNameWord(start, size < 8 ? size : 8);
  storeIdentifier(as, start, length, word);
}

/// The identifier just read in lower case, where names ignore case. Kept out of line, away from
/// the usual scan.
[[gnu::noinline]] static void foldName(LexerState& lexer) {
  for (int i = 0; i < lexer.tokenLength; ++i)
    if (lexer.tokenText[i] >= 'A' && lexer.tokenText[i] <= 'Z')
      lexer.tokenText[i] = static_cast<char>(lexer.tokenText[i] | 0x20);
  lexer.tokenWord = foldCaseWord(lexer.tokenWord);
}

Token takeIdentifier(Assembler& as, const char* start, int length, Token token) {
  fillIdentifier(as, start, length);
  return as.lexer.finishToken(token, start, start + length);
}

Token readOperandName(Assembler& as, const char* start, int length) {
  fillIdentifier(as, start, length);
  if (as.options.dialect.namesIgnoreCase) [[unlikely]]
    foldName(as.lexer);
  as.lexer.finishToken(Token::Identifier, start, start + length);
  return resolveName(as);
}

/// Whether x, which ends before next, is the whole operand of an instruction with an indexed
/// form, where a dialect that names registers reads it as "0,x".
static bool indexRegisterAlone(const Assembler& as, const char* next) {
  const Token kind = as.lexer.lastToken;
  return as.options.dialect.registerNames &&
         (kind == Token::KindAddress || kind == Token::KindImmOrAddr) &&
         (*next == ' ' || *next == '\t' || *next == '\n' || *next == ';' || *next == '\0');
}

/// The length of the identifier at start whose name characters end at "$", in a dialect where
/// "$" continues a name. Kept out of line, away from the usual scan.
[[gnu::noinline]] static int dollarNameLength(const char* start) {
  const char* end = start + 1;
  while (isNameChar(*end) || *end == '$')
    ++end;
  const int length = static_cast<int>(end - start);
  return length < maxIdentifierLength ? length : maxIdentifierLength;
}

/// The length of the identifier at start: in a dialect with "$" in names, "$" continues it.
static int nameLength(const Assembler& as, const char* start) {
  const int length = identifierLength(start);
  if (start[length] == '$' && as.options.dialect.dollarInNames) [[unlikely]]
    return dollarNameLength(start);
  return length;
}

/// An identifier or a keyword.
static Token scanIdentifier(Assembler& as, bool labelField, const char* start) {
  LexerState& lexer = as.lexer;
  const int length = nameLength(as, start);
  fillIdentifier(as, start, length);
  if (as.options.dialect.namesIgnoreCase) [[unlikely]]
    foldName(lexer);
  const std::optional<Token> keyword =
      keywordOf(as.options.opcodeCompare, lexer.tokenWord, length, lexer.structMode);
  if (keyword &&
      (lexer.structMode || keywordHere(as.options, *keyword, labelField,
                                       lexer.lastToken == Token::Comma, start + length))) {
    lexer.finishToken(*keyword, start, start + length);
    // In a structure definition the field words are keywords, and hi, lo and x have no place.
    if (!lexer.structMode || !isExpressionKeyword(*keyword))
      return *keyword;
    reportError(as, ErrorCode::InvalidMnemonic);
    lexer.endStructMode();
    return lexer.finishAs(Token::Newline);
  }
  // x alone is read as ",x": an empty comma here, then the register once more after it.
  if (keyword == Token::X && !labelField && !lexer.structMode && indexRegisterAlone(as, start + 1))
    return lexer.finishToken(Token::Comma, start, start);
  lexer.finishToken(Token::Identifier, start, start + length);
  if (labelField || lexer.inColumnOne)
    return Token::Identifier;
  // Names inside a structure definition are member names, never references.
  if (lexer.structMode)
    return pushed(as, as.values.pushString(std::string_view(lexer.tokenText, lexer.tokenLength)),
                  Token::Identifier);
  return resolveName(as);
}

/// The classic character constant 'c, its closing quote optional: the number of c.
static Token scanQuoteConstant(Assembler& as, bool labelField, const char* start) {
  const NumberSpelling constant = quoteConstant(start);
  if (constant.malformed)
    return as.lexer.finishToken(Token::BadString, start, constant.end);
  return numberToken(as, labelField, start, constant.end, constant.value);
}

/// A string between two equal quotes; its escapes are decoded where it is used. In the classic
/// layout a single quote starts a character constant, except in a text operand (fcc, title).
static Token scanString(Assembler& as, bool labelField, const char* start) {
  LexerState& lexer = as.lexer;
  if (*start == '\'' && as.options.dialect.hasQuoteConstants && lexer.lastToken != Token::KindText)
    return scanQuoteConstant(as, labelField, start);
  const StringSpelling string = stringAt(start, as.options.dialect.escapedQuotes);
  const auto length = static_cast<int>(string.end - (start + 1));
  std::memcpy(lexer.tokenText, start + 1, static_cast<std::size_t>(length));
  lexer.tokenText[length] = '\0';
  lexer.tokenLength = length;
  if (!string.closed)
    return lexer.finishToken(Token::BadString, start, string.end);
  lexer.finishToken(Token::String, start, string.end + 1);
  if (labelField)
    return Token::String;
  return pushed(as, as.values.pushString(std::string_view(lexer.tokenText, length)), Token::String);
}

Token readOperandString(Assembler& as, const char* start) { return scanString(as, false, start); }

/// Whether the tokens read so far make a complete operand, so that blanks after them begin the
/// classic layout's comment field: after a value, ")", the index register, or a mnemonic that
/// takes no operand.
static bool operandComplete(const LexerState& lexer) {
  switch (lexer.lastToken) {
  case Token::Number:
  case Token::String:
  case Token::RightParen:
  case Token::Dollar:
  case Token::X:
  case Token::KindBlank:
    return true;
  case Token::Star:
    return lexer.starIsLocation;
  default:
    return false;
  }
}

/// After one of these tokens an operand has just ended, so "%" is the remainder operator.
static bool endsOperand(Token token) {
  return token == Token::RightParen || token == Token::Identifier || token == Token::Number ||
         token == Token::String || token == Token::Dollar;
}

/// "!": the operator not, or in a dialect that spells them so "!>", the shift right, and "!.",
/// bitwise and. Kept out of line, away from the usual operators.
[[gnu::noinline]] static Token scanNot(Assembler& as, const char* start) {
  if ((start[1] == '>' || start[1] == '.') && as.options.dialect.hasBangOperators)
    return as.lexer.finishToken(start[1] == '>' ? Token::ShiftRight : Token::Ampersand, start,
                                start + 2);
  return as.lexer.finishToken(Token::Not, start, start + 1);
}

/// Operators, comments and the binary prefix.
static Token scanOperator(Assembler& as, bool labelField, const char* start) {
  LexerState& lexer = as.lexer;
  switch (*start) {
  case ';':
    return lexer.finishLineEnd(start);
  case '*':
    // A star that begins the line makes the whole line a comment, unless it sets the origin.
    if (start == as.input.lineBuffer && !setsOrigin(as.options, start + 1))
      return lexer.finishLineEnd(start);
    return lexer.finishStar(start, !operandComplete(lexer));
  case '%':
    if (!endsOperand(lexer.lastToken)) {
      const char* end;
      const std::uint32_t value = readDigits(start + 1, 2, end);
      return numberToken(as, labelField, start, end, value);
    }
    break;
  default:
    break;
  }
  const OperatorSpelling op = operatorAt(start);
  if (op.token == Token::Not) [[unlikely]]
    return scanNot(as, start);
  return lexer.finishToken(op.token, start, start + op.length);
}

/// The run of invalid characters at start.
static Token scanInvalid(LexerState& lexer, const char* start) {
  const char* end = start + 1;
  while (classOf(*end) == CharClass::Invalid)
    ++end;
  return lexer.finishToken(Token::BadToken, start, end);
}

/// "$" before a hexadecimal digit starts a number; alone it is the location counter.
static Token scanDollar(Assembler& as, bool labelField, const char* start) {
  if (digitValue(start[1]) >= 16)
    return as.lexer.finishToken(Token::Dollar, start, start + 1);
  const char* end;
  const std::uint32_t value = readDigits(start + 1, 16, end);
  return numberToken(as, labelField, start, end, value);
}

/// Scans the token that starts at scanPos, reading lines as they are used up.
[[gnu::noinline]] static Token scanToken(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  for (;;) {
    const char* pos = lexer.scanPos;
    while (*pos == ' ' || *pos == '\t')
      ++pos;
    if (*pos == '\0') {
      lexer.scanFrom(pos);
      if (std::optional<Token> lineEnd = nextLine(as, labelField))
        return *lineEnd;
      continue;
    }
    switch (classOf(*pos)) {
    case CharClass::End:
    case CharClass::Blank:
      // Both were passed over above.
      continue;
    case CharClass::LineFeed:
      return lexer.finishLineEnd(pos);
    case CharClass::Invalid:
      return scanInvalid(lexer, pos);
    case CharClass::Digit:
      return scanDecimalLed(as, labelField, pos);
    case CharClass::Name:
      return scanIdentifier(as, labelField, pos);
    case CharClass::Quote:
      return scanString(as, labelField, pos);
    case CharClass::Dollar:
      return scanDollar(as, labelField, pos);
    case CharClass::At: {
      const char* end;
      const std::uint32_t value = readDigits(pos + 1, 8, end);
      return numberToken(as, labelField, pos, end, value);
    }
    case CharClass::Operator:
      return scanOperator(as, labelField, pos);
    }
  }
}

Token nextToken(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  if (lexer.pendingToken != Token::Error)
    return lexer.takePending();
  // The line end's second token, which the parser reads to accept an operand.
  if (*lexer.scanPos == '\0' && lexer.lineState == LineState::NewlineSent)
    return lexer.finishSecondLineEnd();
  return scanToken(as, labelField);
}

Token nextClassicOperandToken(Assembler& as, bool insideParentheses) {
  LexerState& lexer = as.lexer;
  const char c = *lexer.scanPos;
  if ((c != ' ' && c != '\t') || lexer.pendingToken != Token::Error || lexer.structMode ||
      !operandComplete(lexer) || (insideParentheses && as.options.dialect.blanksInParentheses))
    return nextToken(as, false);
  // The rest of the line is the comment field, read as the line's end.
  const char* pos = lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  return lexer.finishLineEnd(pos);
}

bool readSecondLineEnd(LexerState& lexer) {
  if (lexer.pendingToken != Token::Error || *lexer.scanPos != '\0' ||
      lexer.lineState != LineState::NewlineSent)
    return false;
  lexer.finishSecondLineEnd();
  return true;
}

/// Where the label-field readers may read: after at least one blank, no token pending, outside
/// a structure definition. Returns the first character after the blanks, or nullptr.
static const char* labelFieldStart(const LexerState& lexer) {
  const char* pos = lexer.scanPos;
  if ((*pos != ' ' && *pos != '\t') || lexer.pendingToken != Token::Error || lexer.structMode)
    return nullptr;
  do
    ++pos;
  while (*pos == ' ' || *pos == '\t');
  return pos;
}

bool readLabelFieldName(Assembler& as, std::uint64_t name, int length) {
  assert(length <= 8 && "the name is one word");
  const char* const pos = labelFieldStart(as.lexer);
  if (pos == nullptr)
    return false;
  // Well inside lineBuffer the text is compared a word at a time: the buffer goes on for more
  // than two words after pos. Nearer its end the name is left to the scan.
  const char* const line = as.input.lineBuffer;
  if (!std::less_equal<>()(line, pos) ||
      !std::less<>()(pos, line + (sizeof as.input.lineBuffer - 2 * sizeof(std::uint64_t))))
    return false;
  const auto size = static_cast<std::size_t>(length);
  if (nameWordWithin(pos, size) != name || isNameChar(pos[length]) ||
      (pos[length] == '$' && as.options.dialect.dollarInNames) ||
      keywordOf(as.options.opcodeCompare, name, length, false))
    return false;
  storeIdentifier(as, pos, length, name);
  as.lexer.finishToken(Token::Identifier, pos, pos + length);
  return true;
}

} // namespace zelk
