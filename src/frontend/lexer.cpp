#include "frontend/lexer.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "source/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace zelk {

namespace {

/// What a byte does when the lexer meets it.
enum class CharClass : std::uint8_t {
  End,      ///< NUL: the text is used up
  Blank,    ///< space and tab, skipped
  LineFeed, ///< the end of the line
  Digit,    ///< starts a number, continues an identifier
  Name,     ///< starts and continues an identifier
  Dollar,   ///< hexadecimal prefix or the location counter
  Quote,    ///< opens and closes a string
  At,       ///< octal prefix
  Operator, ///< operators, comments and the binary prefix
  Invalid,  ///< never part of a token
};

constexpr std::array<CharClass, 256> makeCharClasses() {
  std::array<CharClass, 256> classes{};
  for (CharClass& entry : classes)
    entry = CharClass::Invalid;
  auto set = [&classes](std::string_view chars, CharClass charClass) {
    for (char c : chars)
      classes[static_cast<unsigned char>(c)] = charClass;
  };
  classes[0] = CharClass::End;
  set(" \t", CharClass::Blank);
  set("\n", CharClass::LineFeed);
  set("0123456789", CharClass::Digit);
  set(".?_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", CharClass::Name);
  set("$", CharClass::Dollar);
  set("'\"", CharClass::Quote);
  set("@", CharClass::At);
  set("!#%&()*+,-/:;<=>^~|", CharClass::Operator);
  return classes;
}

constexpr std::array<CharClass, 256> charClasses = makeCharClasses();

// The characters that continue an identifier: those that start one, and the digits.
constexpr std::array<bool, 256> makeNameChars() {
  std::array<bool, 256> chars{};
  for (int c = 0; c < 256; ++c)
    chars[static_cast<std::size_t>(c)] =
        charClasses[static_cast<std::size_t>(c)] == CharClass::Name ||
        charClasses[static_cast<std::size_t>(c)] == CharClass::Digit;
  return chars;
}

constexpr std::array<bool, 256> nameChars = makeNameChars();

static_assert(charClasses['\r'] == CharClass::Invalid);
static_assert(charClasses['['] == CharClass::Invalid && charClasses['`'] == CharClass::Invalid);
static_assert(charClasses['{'] == CharClass::Invalid && charClasses[127] == CharClass::Invalid);
static_assert(charClasses[128] == CharClass::Invalid && charClasses[255] == CharClass::Invalid);

/// The value of a byte as a digit in any radix up to 36; noDigit for every other byte.
constexpr std::uint32_t noDigit = 0xff;

constexpr std::array<std::uint8_t, 256> makeDigitValues() {
  std::array<std::uint8_t, 256> values{};
  for (std::uint8_t& value : values)
    value = noDigit;
  for (int c = '0'; c <= '9'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'z'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  return values;
}

constexpr std::array<std::uint8_t, 256> digitValues = makeDigitValues();

// The keywords, codes 40 to 50, stand in ascending order in the table of token names.
constexpr bool keywordsAscend() {
  for (int code = tokenCode(Token::Align); code < tokenCode(Token::X); ++code)
    if (!(std::string_view(tokenNames[code]) < std::string_view(tokenNames[code + 1])))
      return false;
  return true;
}
static_assert(keywordsAscend());

// Keywords are written in lower case, so that a name folded to lower case compares exactly.
constexpr bool keywordsAreLowerCase() {
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    for (const char* c = tokenNames[code]; *c != '\0'; ++c) {
      if (*c < 'a' || *c > 'z')
        return false;
    }
  }
  return true;
}
static_assert(keywordsAreLowerCase());

// The keywords are found through a hash of their names: a name of up to eight characters is
// one 64-bit word, its characters from the lowest byte up, so that comparing two names is
// comparing two words.
constexpr std::uint64_t nameWord(const char* name) {
  std::uint64_t word = 0;
  for (int i = 0; name[i] != '\0'; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return word;
}

constexpr int longestKeyword() {
  int longest = 0;
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code)
    longest = std::max(longest, static_cast<int>(std::string_view(tokenNames[code]).size()));
  return longest;
}
static_assert(longestKeyword() < 8);

constexpr unsigned keywordBits = 6;
constexpr int keywordSlots = 1 << keywordBits;

constexpr int keywordSlot(std::uint64_t word) {
  return static_cast<int>(word * 0xff51afd7ed558ccdULL >> (64 - keywordBits));
}

struct KeywordIndex {
  std::uint64_t word[keywordSlots]; ///< a keyword's word, or 0 where there is none
  std::int8_t code[keywordSlots];
  int longestProbe;
};

// Open addressing with linear probing.
constexpr KeywordIndex makeKeywordIndex() {
  KeywordIndex index{};
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    const std::uint64_t word = nameWord(tokenNames[code]);
    int slot = keywordSlot(word);
    int probe = 1;
    for (; index.word[slot] != 0; slot = (slot + 1) % keywordSlots)
      ++probe;
    index.word[slot] = word;
    index.code[slot] = static_cast<std::int8_t>(code);
    index.longestProbe = std::max(index.longestProbe, probe);
  }
  return index;
}

constexpr KeywordIndex keywordIndex = makeKeywordIndex();
static_assert(keywordIndex.longestProbe <= 2, "the hash spreads the keywords");

} // namespace

static CharClass classOf(char c) { return charClasses[static_cast<unsigned char>(c)]; }

static std::uint32_t digitValue(char c) { return digitValues[static_cast<unsigned char>(c)]; }

static bool isNameChar(char c) { return nameChars[static_cast<unsigned char>(c)]; }

/// The line-end token: "<newline2>" while a structure is being defined.
static Token newlineToken(const LexerState& lexer) {
  return lexer.structMode ? Token::Newline2 : Token::Newline;
}

/// Ends the line here: its end is delivered now and once more by the next call.
static Token endLine(LexerState& lexer) {
  lexer.scanPos = emptyText;
  lexer.lineState = LineState::NewlineSent;
  return newlineToken(lexer);
}

/// The token at the end of the input: one more line end, then EndOfInput.
static Token inputEnded(LexerState& lexer) {
  if (lexer.lineState == LineState::InputEnded)
    return Token::EndOfInput;
  lexer.lineState = LineState::InputEnded;
  return newlineToken(lexer);
}

/// Whether the star whose next character is at pos sets the origin ("*=" or "* ="), as the classic
/// layout writes org, rather than beginning a comment line.
static bool setsOrigin(const AssemblyOptions& options, const char* pos) {
  if (!options.dialect.hasStarOrigin())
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

/// Where a statement begins: the line just read holds nothing but its line end and is not
/// listed, so it is an empty statement that changes nothing. Both tokens of its line end are
/// read at once, as nextToken would leave them, and so are those of the like lines after it.
/// Returns the token at the end of the input, or nothing when the next line is ready at
/// scanPos. Kept out of the token path, so that it stays short.
[[gnu::noinline]] static std::optional<Token> passEmptyLines(Assembler& as) {
  LexerState& lexer = as.lexer;
  const char* const line = as.input.lineBuffer;
  do {
    as.paths.count(StatementPath::EmptyLine);
    lexer.tokenStart = line;
    lexer.scanPos = emptyText;
    lexer.lastToken = Token::Newline;
    if (!readSourceLine(as))
      return inputEnded(lexer);
    lexer.scanPos = line;
  } while (onlyLineEnd(line[0]) && !as.statement.listThisLine && !holdsOrigin(as.options, line));
  return std::nullopt;
}

/// Handles a used-up line: the token the line-end protocol delivers, or nothing when a new line
/// is ready at scanPos. In the label field a used-up line is met only where a statement begins.
static std::optional<Token> nextLine(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  if (lexer.lineState == LineState::NewlineSent) {
    lexer.lineState = LineState::Reading;
    return newlineToken(lexer);
  }
  if (!readSourceLine(as))
    return inputEnded(lexer);
  const char* const line = as.input.lineBuffer;
  lexer.scanPos = line;
  // Shortcut: where a statement begins, the empty statements nothing can see are passed over.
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
    return token;
  reportError(as, ErrorCode::StackOverflow);
  return Token::Reported;
}

/// A number read from the text. Only operands carry values: in the label and mnemonic fields, and
/// in text skipped by conditional assembly, nothing reads them.
static Token numberToken(Assembler& as, bool labelField, std::uint32_t value) {
  if (labelField)
    return Token::Number;
  return pushed(as, as.values.pushNumber(static_cast<std::int32_t>(value)), Token::Number);
}

/// Reads the digits of radix from scanPos on; the value wraps around at 32 bits. The cursor is
/// kept in a local: a character read may alias scanPos, which would be stored at every digit.
static std::uint32_t readDigits(LexerState& lexer, std::uint32_t radix) {
  const char* pos = lexer.scanPos;
  std::uint32_t value = 0;
  for (std::uint32_t digit = digitValue(*pos); digit < radix; digit = digitValue(*pos)) {
    value = value * radix + digit;
    ++pos;
  }
  lexer.scanPos = pos;
  return value;
}

/// A number that starts with a decimal digit: decimal, 0x hexadecimal, 0b binary or radix#digits.
static Token scanDecimalLed(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  std::uint32_t value = readDigits(lexer, 10);
  const char next = *lexer.scanPos;
  if (next == 'x' || next == 'b') {
    if (value != 0)
      return Token::BadToken;
    std::uint32_t radix = next == 'x' ? 16 : 2;
    ++lexer.scanPos;
    value = readDigits(lexer, radix);
  } else if (next == '#') {
    ++lexer.scanPos;
    if (value < 2 || value > 36)
      return Token::BadToken;
    value = readDigits(lexer, value);
  }
  return numberToken(as, labelField, value);
}

// The mask of the first length bytes of a name's word, for every length an identifier can have.
constexpr std::array<std::uint64_t, maxIdentifierLength + 1> makeWordMasks() {
  std::array<std::uint64_t, maxIdentifierLength + 1> masks{};
  for (int length = 0; length <= maxIdentifierLength; ++length)
    masks[static_cast<std::size_t>(length)] =
        length < 8 ? (std::uint64_t{1} << (8 * length)) - 1 : ~std::uint64_t{0};
  return masks;
}

constexpr std::array<std::uint64_t, maxIdentifierLength + 1> wordMasks = makeWordMasks();

/// The first eight characters of tokenText (length characters) as a word.
static std::uint64_t tokenWordOf(const LexerState& lexer, int length) {
  // tokenText is a buffer of far more than eight bytes: its first word is read whole, and the
  // bytes after the name are masked off.
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, lexer.tokenText, sizeof word);
    if (length < 8)
      word &= (std::uint64_t{1} << (8 * length)) - 1;
  } else {
    for (int i = 0; i < length && i < 8; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(lexer.tokenText[i])} << (8 * i);
  }
  return word;
}

/// The keyword spelt tokenText (length characters) under the current comparison, if it is one.
static std::optional<Token> findKeyword(const AssemblyOptions& options, const LexerState& lexer,
                                        int length) {
  if (length > longestKeyword())
    return std::nullopt;
  std::uint64_t word = lexer.tokenWord;
  if (options.opcodeCompare == NameComparison::IgnoringCase)
    word = foldCaseWord(word);
  for (int slot = keywordSlot(word); keywordIndex.word[slot] != 0;
       slot = (slot + 1) % keywordSlots) {
    if (keywordIndex.word[slot] == word)
      return static_cast<Token>(keywordIndex.code[slot]);
  }
  return std::nullopt;
}

static bool isExpressionKeyword(Token keyword) {
  return keyword == Token::Hi || keyword == Token::Lo || keyword == Token::X;
}

constexpr int longestExpressionKeyword = 2;
static_assert(std::string_view(tokenNames[tokenCode(Token::Hi)]).size() <=
              longestExpressionKeyword);
static_assert(std::string_view(tokenNames[tokenCode(Token::Lo)]).size() <=
              longestExpressionKeyword);
static_assert(std::string_view(tokenNames[tokenCode(Token::X)]).size() <= longestExpressionKeyword);

/// A name of an operand that is not defined (yet). Pass 1 defined every label, so pass 2 cannot
/// meet one; in pass 1 the GNU form notes where it is used, in case it stays undefined.
[[gnu::cold, gnu::noinline]] static void undefinedName(Assembler& as, int pass) {
  if (pass == 2)
    internalError(as, "Internal error: undefined label in 2nd pass\n");
  noteFirstUse(
      as, std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength)));
}

/// A name in an operand becomes the value of its symbol.
static Token resolveName(Assembler& as) {
  const int pass = as.run.pass;
  SymbolTable::OperandLookup found = as.symbols.lookupOperand(
      std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength)),
      as.statement.conditionalRow, as.input.mainLine(), pass);
  if (found.kind == SymbolKind::Fixed || found.kind == SymbolKind::Variable)
    return pushed(as, as.values.pushNumber(found.value), Token::Number);
  if (found.kind == SymbolKind::Undefined &&
      (pass == 2 || as.options.diagnostics == DiagnosticsForm::Gnu))
    undefinedName(as, pass);
  // A forward reference or a macro name: its value is not known in pass 1, and a macro name in
  // an operand of pass 2 is malformed.
  Token token = found.kind == SymbolKind::Macro && pass == 2 ? Token::BadToken : Token::Number;
  return pushed(as, as.values.pushUnresolved(), token);
}

/// The token of the identifier in tokenText that is no keyword here.
static inline Token identifierToken(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  if (labelField || lexer.inColumnOne)
    return Token::Identifier;
  // Names inside a structure definition are member names, never references.
  if (lexer.structMode)
    return pushed(as, as.values.pushString(std::string_view(lexer.tokenText, lexer.tokenLength)),
                  Token::Identifier);
  return resolveName(as);
}

/// Whether hi, lo or x (keyword), just read, is the keyword here. In the classic layout they are
/// names, so that labels may be spelt so: x is the index register only after a comma, and hi
/// and lo are prefixes only directly before "(".
static bool keywordHere(const Assembler& as, Token keyword, bool labelField) {
  if (!as.options.dialect.keywordsByPlace())
    return true;
  if (labelField)
    return false;
  if (keyword == Token::X)
    return as.lexer.lastToken == Token::Comma;
  return *as.lexer.scanPos == '(';
}

/// The characters of the identifier that starts at start, at most maxIdentifierLength. The
/// text ends in a NUL, which ends any run of name characters.
static int identifierLength(const char* start) {
  const char* end = start + 1;
  while (isNameChar(*end))
    ++end;
  return std::min(static_cast<int>(end - start), maxIdentifierLength);
}

/// Takes the identifier of length characters at start into tokenText and moves past it.
static void takeIdentifier(Assembler& as, const char* start, int length) {
  LexerState& lexer = as.lexer;
  const char* const line = as.input.lineBuffer;
  char* const text = lexer.tokenText;
  // Well inside lineBuffer a name is copied as a block of the longest name's size, whatever its
  // length: the buffer goes on for more than that after any name in it, and the characters
  // after the name's end are never read.
  constexpr std::size_t block = maxIdentifierLength + 1;
  constexpr std::size_t room = maxIdentifierLength + 2 * sizeof(std::uint64_t);
  static_assert(block <= room && block <= sizeof lexer.tokenText);
  if (std::endian::native == std::endian::little && std::less_equal<>()(line, start) &&
      std::less<>()(start, line + (sizeof as.input.lineBuffer - room))) {
    std::memcpy(text, start, block);
    std::uint64_t word;
    std::memcpy(&word, start, sizeof word);
    lexer.tokenWord = word & wordMasks[static_cast<std::size_t>(length)];
  } else {
    std::memcpy(text, start, static_cast<std::size_t>(length));
    lexer.tokenWord = tokenWordOf(lexer, length);
  }
  lexer.scanPos = start + length;
  text[length] = '\0';
  lexer.tokenLength = length;
  lexer.inColumnOne = start == line;
}

/// An identifier or a keyword.
static Token scanIdentifier(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  // The text is read through a local pointer: a store into tokenText may alias scanPos.
  const char* const start = lexer.scanPos;
  const int length = identifierLength(start);
  takeIdentifier(as, start, length);

  // Outside a structure definition only hi, lo and x are taken as keywords, and no name of
  // three characters or more is one of them.
  if (!lexer.structMode && length > longestExpressionKeyword)
    return identifierToken(as, labelField);
  if (std::optional<Token> keyword = findKeyword(as.options, lexer, length)) {
    // In a structure definition the field words are keywords, and hi, lo and x have no place.
    if (lexer.structMode && isExpressionKeyword(*keyword)) {
      reportError(as, ErrorCode::InvalidMnemonic);
      lexer.structMode = false;
      return Token::Newline;
    }
    if (lexer.structMode ||
        (isExpressionKeyword(*keyword) && keywordHere(as, *keyword, labelField)))
      return *keyword;
  }
  return identifierToken(as, labelField);
}

/// The classic character constant 'c, its closing quote optional: the number of c.
static Token scanQuoteConstant(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  const char* pos = lexer.scanPos + 1;
  const auto c = static_cast<unsigned char>(*pos);
  if (c == '\n' || c == '\0') {
    lexer.scanPos = pos;
    return Token::BadString;
  }
  ++pos;
  if (*pos == '\'')
    ++pos;
  lexer.scanPos = pos;
  return numberToken(as, labelField, c);
}

/// A string between two equal quotes; its escapes are decoded where it is used. In the classic
/// layout a single quote starts a character constant, except in a text operand (fcc, title).
static Token scanString(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  if (*lexer.scanPos == '\'' && as.options.dialect.hasQuoteConstants() &&
      lexer.lastToken != Token::KindText)
    return scanQuoteConstant(as, labelField);
  const char quote = *lexer.scanPos++;
  int length = 0;
  while (length < maxStringLength) {
    char c = *lexer.scanPos;
    if (c == quote || c == '\n' || c == '\0')
      break;
    lexer.tokenText[length++] = c;
    ++lexer.scanPos;
  }
  lexer.tokenText[length] = '\0';
  lexer.tokenLength = length;
  if (*lexer.scanPos != quote)
    return Token::BadString;
  ++lexer.scanPos;
  if (labelField)
    return Token::String;
  return pushed(as, as.values.pushString(std::string_view(lexer.tokenText, length)), Token::String);
}

/// Consumes next when it is the character at scanPos.
static bool follows(LexerState& lexer, char next) {
  if (*lexer.scanPos != next)
    return false;
  ++lexer.scanPos;
  return true;
}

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

/// Operators, comments and the binary prefix.
static Token scanOperator(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  const char c = *lexer.scanPos++;
  switch (c) {
  case ';':
    return endLine(lexer);
  case '*':
    // A star that begins the line makes the whole line a comment, unless it sets the origin.
    if (lexer.tokenStart == as.input.lineBuffer && !setsOrigin(as.options, lexer.scanPos))
      return endLine(lexer);
    lexer.starIsLocation = !operandComplete(lexer);
    return Token::Star;
  case '%':
    if (endsOperand(lexer.lastToken))
      return Token::Percent;
    return numberToken(as, labelField, readDigits(lexer, 2));
  case '!':
    return follows(lexer, '=') ? Token::NotEqual : Token::Not;
  case '&':
    return follows(lexer, '&') ? Token::LogicalAnd : Token::Ampersand;
  case '<':
    if (follows(lexer, '='))
      return Token::LessEqual;
    return follows(lexer, '<') ? Token::ShiftLeft : Token::Less;
  case '>':
    if (follows(lexer, '='))
      return Token::GreaterEqual;
    return follows(lexer, '>') ? Token::ShiftRight : Token::Greater;
  case '|':
    return follows(lexer, '|') ? Token::LogicalOr : Token::Bar;
  case '#':
    return Token::Hash;
  case '(':
    return Token::LeftParen;
  case ')':
    return Token::RightParen;
  case '+':
    return Token::Plus;
  case ',':
    return Token::Comma;
  case '-':
    return Token::Minus;
  case '/':
    return Token::Slash;
  case ':':
    return Token::Colon;
  case '=':
    return Token::Equal;
  case '^':
    return Token::Caret;
  case '~':
    return Token::Tilde;
  default:
    assert(false && "every operator character has a case");
    return Token::BadToken;
  }
}

/// Scans the token that starts at scanPos, reading lines as they are used up.
static Token scanToken(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  for (;;) {
    const char* pos = lexer.scanPos;
    while (*pos == ' ' || *pos == '\t')
      ++pos;
    lexer.scanPos = pos;
    if (*pos == '\0') {
      if (std::optional<Token> lineEnd = nextLine(as, labelField))
        return *lineEnd;
      continue;
    }
    lexer.tokenStart = pos;
    switch (classOf(*pos)) {
    case CharClass::End:
    case CharClass::Blank:
      // Both were passed over above.
      continue;
    case CharClass::LineFeed:
      return endLine(lexer);
    case CharClass::Invalid:
      while (classOf(*lexer.scanPos) == CharClass::Invalid)
        ++lexer.scanPos;
      return Token::BadToken;
    case CharClass::Digit:
      return scanDecimalLed(as, labelField);
    case CharClass::Name:
      return scanIdentifier(as, labelField);
    case CharClass::Quote:
      return scanString(as, labelField);
    case CharClass::Dollar:
      ++lexer.scanPos;
      if (digitValue(*lexer.scanPos) >= 16)
        return Token::Dollar;
      return numberToken(as, labelField, readDigits(lexer, 16));
    case CharClass::At:
      ++lexer.scanPos;
      return numberToken(as, labelField, readDigits(lexer, 8));
    case CharClass::Operator:
      return scanOperator(as, labelField);
    }
  }
}

static bool isIndexRegister(const AssemblyOptions& options, const char* pos);
static QuickToken readIndexRegister(Assembler& as, const char* pos);

/// Whether the name of length characters at start would be read as one of the keywords of an
/// expression (hi, lo, x).
static bool mayBeExpressionKeyword(const AssemblyOptions& options, const char* start, int length) {
  if (length > longestExpressionKeyword)
    return false;
  std::uint64_t word = 0;
  for (int i = 0; i < length; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(start[i])} << (8 * i);
  if (options.opcodeCompare == NameComparison::IgnoringCase)
    word = foldCaseWord(word);
  return word == nameWord("hi") || word == nameWord("lo") || word == nameWord("x");
}

/// The digits of radix from pos on, as readDigits reads them; end is left after them.
static std::uint32_t digitsAt(const char* pos, std::uint32_t radix, const char*& end) {
  std::uint32_t value = 0;
  for (std::uint32_t digit = digitValue(*pos); digit < radix; digit = digitValue(*pos)) {
    value = value * radix + digit;
    ++pos;
  }
  end = pos;
  return value;
}

bool findOperandAtom(const Assembler& as, const char* pos, OperandAtom& atom) {
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  atom.start = pos;
  switch (classOf(*pos)) {
  case CharClass::Name: {
    const int length = identifierLength(pos);
    // A longer name is cut into two tokens; a name in column one is no reference.
    if (length == maxIdentifierLength && isNameChar(pos[length]))
      return false;
    if (pos == as.input.lineBuffer || mayBeExpressionKeyword(as.options, pos, length))
      return false;
    atom.isName = true;
    atom.end = pos + length;
    return true;
  }
  case CharClass::Digit: {
    atom.number = digitsAt(pos, 10, atom.end);
    // Radix prefixes and radix# numbers are read by nextToken.
    const char next = *atom.end;
    atom.isName = false;
    return next != 'x' && next != 'b' && next != '#';
  }
  case CharClass::Dollar:
    if (digitValue(pos[1]) >= 16)
      return false;
    atom.number = digitsAt(pos + 1, 16, atom.end);
    atom.isName = false;
    return true;
  default:
    return false;
  }
}

// Reads the name atom, which findOperandAtom found, and resolves it. Kept out of line, so that
// a number's reading needs no frame of its own.
[[gnu::noinline]] static Token readNameAtom(Assembler& as, const OperandAtom& atom) {
  takeIdentifier(as, atom.start, static_cast<int>(atom.end - atom.start));
  const Token token = resolveName(as);
  as.lexer.lastToken = token;
  return token;
}

Token readOperandAtom(Assembler& as, const OperandAtom& atom) {
  LexerState& lexer = as.lexer;
  lexer.tokenStart = atom.start;
  if (atom.isName)
    return readNameAtom(as, atom);
  lexer.scanPos = atom.end;
  const Token token = numberToken(as, false, atom.number);
  lexer.lastToken = token;
  return token;
}

bool indexRegisterAt(const Assembler& as, const char* pos) {
  return isIndexRegister(as.options, pos);
}

void readIndexRegisterAt(Assembler& as, const char* pos) { (void)readIndexRegister(as, pos); }

/// Reads the one-character operator at pos, which is next.
static QuickToken readOperator(LexerState& lexer, const char* pos, QuickToken quick, Token token) {
  lexer.tokenStart = pos;
  lexer.scanPos = pos + 1;
  lexer.lastToken = token;
  return quick;
}

/// Reads the keyword x at pos, which is next, as scanIdentifier does.
static QuickToken readIndexRegister(Assembler& as, const char* pos) {
  LexerState& lexer = as.lexer;
  lexer.tokenText[0] = *pos;
  lexer.tokenText[1] = '\0';
  lexer.tokenLength = 1;
  lexer.tokenWord = static_cast<unsigned char>(*pos);
  lexer.inColumnOne = pos == as.input.lineBuffer;
  return readOperator(lexer, pos, QuickToken::IndexRegister, Token::X);
}

/// Whether the identifier at pos is the single character x, which the comparison finds to be
/// the keyword.
static bool isIndexRegister(const AssemblyOptions& options, const char* pos) {
  if (isNameChar(pos[1]))
    return false;
  return *pos == 'x' || (*pos == 'X' && options.opcodeCompare == NameComparison::IgnoringCase);
}

QuickToken readQuickToken(Assembler& as, unsigned set) {
  LexerState& lexer = as.lexer;
  if (lexer.structMode || lexer.pendingToken != Token::Error)
    return QuickToken::None;
  const char* pos = lexer.scanPos;
  if (*pos == '\0') {
    if ((set & quickSet(QuickToken::SecondLineEnd)) == 0 ||
        lexer.lineState != LineState::NewlineSent)
      return QuickToken::None;
    lexer.lineState = LineState::Reading;
    lexer.lastToken = Token::Newline;
    return QuickToken::SecondLineEnd;
  }
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  switch (*pos) {
  case '#':
    if ((set & quickSet(QuickToken::Hash)) != 0)
      return readOperator(lexer, pos, QuickToken::Hash, Token::Hash);
    break;
  case ',':
    if ((set & quickSet(QuickToken::Comma)) != 0)
      return readOperator(lexer, pos, QuickToken::Comma, Token::Comma);
    break;
  case '\n':
  case ';':
    if ((set & quickSet(QuickToken::LineEnd)) != 0) {
      lexer.tokenStart = pos;
      lexer.lastToken = endLine(lexer);
      return QuickToken::LineEnd;
    }
    break;
  case 'x':
  case 'X':
    if ((set & quickSet(QuickToken::IndexRegister)) != 0 && isIndexRegister(as.options, pos))
      return readIndexRegister(as, pos);
    break;
  case '+':
    if ((set & quickSet(QuickToken::Plus)) != 0)
      return readOperator(lexer, pos, QuickToken::Plus, Token::Plus);
    break;
  case '-':
    if ((set & quickSet(QuickToken::Minus)) != 0)
      return readOperator(lexer, pos, QuickToken::Minus, Token::Minus);
    break;
  case '&':
    if ((set & quickSet(QuickToken::Ampersand)) != 0 && pos[1] != '&')
      return readOperator(lexer, pos, QuickToken::Ampersand, Token::Ampersand);
    break;
  case '|':
    if ((set & quickSet(QuickToken::Bar)) != 0 && pos[1] != '|')
      return readOperator(lexer, pos, QuickToken::Bar, Token::Bar);
    break;
  default:
    break;
  }
  return QuickToken::None;
}

bool readLabelFieldName(Assembler& as, NameWord name) {
  LexerState& lexer = as.lexer;
  assert(name.length > longestExpressionKeyword && name.length <= 8 && "no keyword, one word");
  const char* pos = lexer.scanPos;
  if (*pos != ' ' && *pos != '\t')
    return false;
  do
    ++pos;
  while (*pos == ' ' || *pos == '\t');
  // Well inside lineBuffer the text is compared and copied a word at a time: the buffer goes on
  // for more than two words after pos. Nearer its end the name is left to the scan.
  const char* const line = as.input.lineBuffer;
  if (!std::less_equal<>()(line, pos) ||
      !std::less<>()(pos, line + (sizeof as.input.lineBuffer - 2 * sizeof(std::uint64_t))))
    return false;
  std::uint64_t word;
  std::memcpy(&word, pos, sizeof word);
  const std::size_t length = static_cast<std::size_t>(name.length);
  if ((word & wordMasks[length]) != name.word || isNameChar(pos[length]))
    return false;
  if (lexer.pendingToken != Token::Error || lexer.structMode)
    return false;
  // As scanIdentifier reads it: a name of three characters or more is no keyword here.
  lexer.tokenStart = pos;
  std::memcpy(lexer.tokenText, &word, sizeof word);
  lexer.tokenText[length] = '\0';
  lexer.tokenLength = name.length;
  lexer.tokenWord = name.word;
  lexer.inColumnOne = false;
  lexer.scanPos = pos + length;
  lexer.lastToken = Token::Identifier;
  return true;
}

bool readLabelFieldIdentifier(Assembler& as) {
  LexerState& lexer = as.lexer;
  const char* pos = lexer.scanPos;
  if (*pos != ' ' && *pos != '\t')
    return false;
  do
    ++pos;
  while (*pos == ' ' || *pos == '\t');
  if (classOf(*pos) != CharClass::Name || lexer.pendingToken != Token::Error || lexer.structMode)
    return false;
  // As scanIdentifier reads it: a name of three characters or more is no keyword here.
  const int length = identifierLength(pos);
  if (length <= longestExpressionKeyword)
    return false;
  lexer.tokenStart = pos;
  takeIdentifier(as, pos, length);
  lexer.lastToken = Token::Identifier;
  return true;
}

bool takePendingKind(Assembler& as) { return takePendingKind(as.lexer); }

Token nextClassicOperandToken(Assembler& as) {
  LexerState& lexer = as.lexer;
  const char c = *lexer.scanPos;
  if ((c != ' ' && c != '\t') || lexer.pendingToken != Token::Error || lexer.structMode ||
      !operandComplete(lexer))
    return nextToken(as, false);
  // The rest of the line is the comment field, read as the line's end.
  const char* pos = lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  lexer.tokenStart = pos;
  lexer.lastToken = endLine(lexer);
  return lexer.lastToken;
}

Token nextToken(Assembler& as, bool labelField) {
  LexerState& lexer = as.lexer;
  Token token = lexer.pendingToken;
  if (token != Token::Error) {
    lexer.pendingToken = Token::Error;
    if (token == Token::KindStruct)
      lexer.structMode = true;
  } else if (*lexer.scanPos == '\0' && lexer.lineState == LineState::NewlineSent) {
    // The line end's second token, which the parser reads to accept an operand.
    lexer.lineState = LineState::Reading;
    token = newlineToken(lexer);
  } else {
    token = scanToken(as, labelField);
  }
  lexer.lastToken = token;
  return token;
}

} // namespace zelk
