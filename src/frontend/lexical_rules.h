#pragma once

// The rules of the source text that the lexer's general scan and the shortcuts past it share:
// what each character is, how digits are read, how long an identifier is, which names are
// keywords, and which operator a character spells. Each rule is written here once.

#include "core/names.h"
#include "frontend/tokens.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelk {

/// Longest identifier kept; further characters begin the next token.
constexpr int maxIdentifierLength = 31;
/// Longest string.
constexpr int maxStringLength = 250;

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

namespace lexical {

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

inline constexpr std::array<CharClass, 256> charClasses = makeCharClasses();

// The characters that continue an identifier: those that start one, and the digits.
constexpr std::array<bool, 256> makeNameChars() {
  std::array<bool, 256> chars{};
  for (std::size_t c = 0; c < 256; ++c)
    chars[c] = charClasses[c] == CharClass::Name || charClasses[c] == CharClass::Digit;
  return chars;
}

inline constexpr std::array<bool, 256> nameChars = makeNameChars();

/// The value of a digit in any radix up to 36: 0 to 9, then A to Z and a to z for 10 to 35.
constexpr std::array<std::uint8_t, 256> makeDigitValues() {
  std::array<std::uint8_t, 256> values{};
  for (std::uint8_t& value : values)
    value = 0xff;
  for (int c = '0'; c <= '9'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'z'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  return values;
}

inline constexpr std::array<std::uint8_t, 256> digitValues = makeDigitValues();

static_assert(charClasses['\r'] == CharClass::Invalid);
static_assert(charClasses['['] == CharClass::Invalid && charClasses['`'] == CharClass::Invalid);
static_assert(charClasses['{'] == CharClass::Invalid && charClasses[127] == CharClass::Invalid);
static_assert(charClasses[128] == CharClass::Invalid && charClasses[255] == CharClass::Invalid);

} // namespace lexical

/// What the lexer does with c.
constexpr CharClass classOf(char c) { return lexical::charClasses[static_cast<unsigned char>(c)]; }

/// Whether c continues an identifier.
constexpr bool isNameChar(char c) { return lexical::nameChars[static_cast<unsigned char>(c)]; }

/// The value of c as a digit, 0 to 35; any radix is below the value of a character that is no
/// digit.
constexpr std::uint32_t digitValue(char c) {
  return lexical::digitValues[static_cast<unsigned char>(c)];
}

/// Reads the digits of radix from pos on, while each is below the radix; the value wraps around
/// at 32 bits, and no digits give 0. end is left on the character that ended them.
constexpr std::uint32_t readDigits(const char* pos, std::uint32_t radix, const char*& end) {
  std::uint32_t value = 0;
  for (std::uint32_t digit = digitValue(*pos); digit < radix; digit = digitValue(*pos)) {
    value = value * radix + digit;
    ++pos;
  }
  end = pos;
  return value;
}

/// A number as the scan reads it from its first character on: its value, the character after
/// it, and whether it is malformed (then end is where the malformed token ends).
struct NumberSpelling {
  std::uint32_t value;
  const char* end;
  bool malformed;
};

/// The number that a decimal digit at start begins: decimal, 0x hexadecimal, 0b binary or
/// radix#digits. A 0x or 0b prefix stands only after zeros (otherwise the number ends before
/// the letter, malformed), and a radix outside 2 to 36 makes the token, "#" included, malformed.
constexpr NumberSpelling decimalLedNumber(const char* start) {
  const char* end = start;
  std::uint32_t value = readDigits(start, 10, end);
  const char next = *end;
  if (next == 'x' || next == 'b') {
    if (value != 0)
      return {value, end, true};
    value = readDigits(end + 1, next == 'x' ? 16 : 2, end);
  } else if (next == '#') {
    if (value < 2 || value > 36)
      return {value, end + 1, true};
    value = readDigits(end + 1, value, end);
  }
  return {value, end, false};
}

/// The number that a decimal digit at start begins where numbers may end in a radix letter: the
/// run of letters and digits is hexadecimal when it ends in H, octal in Q, binary in B (of
/// binary digits only) or begins 0x or 0b, and decimal otherwise; a digit out of its radix, or a
/// letter in a decimal number, makes it malformed.
constexpr NumberSpelling suffixedNumber(const char* start) {
  const char* end = start;
  while (digitValue(*end) < 36)
    ++end;
  const char last = static_cast<char>(end[-1] | 0x20);
  const char second = static_cast<char>(start[1] | 0x20);
  const char* first = start;
  const char* stop = end;
  std::uint32_t radix = 10;
  if (last == 'h') {
    radix = 16;
    --stop;
  } else if (start[0] == '0' && (second == 'x' || second == 'b') && end - start > 2) {
    radix = second == 'x' ? 16 : 2;
    first += 2;
  } else if (last == 'q') {
    radix = 8;
    --stop;
  } else if (last == 'b') {
    radix = 2;
    --stop;
  }
  const char* digitsEnd = first;
  const std::uint32_t value = readDigits(first, radix, digitsEnd);
  return {value, end, digitsEnd != stop || first == stop};
}

/// The classic character constant 'c at start, its closing quote optional: the number of c. A
/// quote before the line's end is malformed, and ends there.
constexpr NumberSpelling quoteConstant(const char* start) {
  const char* pos = start + 1;
  const auto c = static_cast<unsigned char>(*pos);
  if (c == '\n' || c == '\0')
    return {0, pos, true};
  ++pos;
  if (*pos == '\'')
    ++pos;
  return {c, pos, false};
}

/// Where the string that the quote at start opens ends: at its closing quote (closed), the
/// first equal quote after at most maxStringLength characters of the line; otherwise where the
/// line or the longest string ends, and the string is malformed. With escapedQuotes a backslash
/// keeps the character after it in the string, a quote too (its escape is decoded where the
/// string is used).
struct StringSpelling {
  const char* end;
  bool closed;
};

constexpr StringSpelling stringAt(const char* start, bool escapedQuotes = false) {
  const char quote = *start;
  const char* pos = start + 1;
  for (int length = 0; length < maxStringLength; ++length, ++pos) {
    const char c = *pos;
    if (c == quote || c == '\n' || c == '\0')
      break;
    if (c == '\\' && escapedQuotes && pos[1] != '\n' && pos[1] != '\0' &&
        length + 1 < maxStringLength) [[unlikely]] {
      ++pos;
      ++length;
    }
  }
  return {pos, *pos == quote};
}

/// The characters of the identifier that starts at start, at most maxIdentifierLength. The text
/// ends in a NUL, which ends any run of name characters.
constexpr int identifierLength(const char* start) {
  const char* end = start + 1;
  while (isNameChar(*end))
    ++end;
  const int length = static_cast<int>(end - start);
  return length < maxIdentifierLength ? length : maxIdentifierLength;
}

/// The keywords an operand can hold outside a structure definition: hi, lo and x.
constexpr bool isExpressionKeyword(Token keyword) {
  return keyword == Token::Hi || keyword == Token::Lo || keyword == Token::X;
}

/// The longest of them.
constexpr int longestExpressionKeyword = 2;

namespace lexical {

// The keywords, codes 40 to 50, stand in ascending order in the table of token names, all in
// lower case, so that a name folded to lower case compares exactly.
constexpr bool keywordsAscendInLowerCase() {
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    if (code < tokenCode(Token::X) &&
        !(std::string_view(tokenNames[code]) < std::string_view(tokenNames[code + 1])))
      return false;
    for (const char* c = tokenNames[code]; *c != '\0'; ++c) {
      if (*c < 'a' || *c > 'z')
        return false;
    }
  }
  return true;
}
static_assert(keywordsAscendInLowerCase());

constexpr int longestKeyword() {
  int longest = 0;
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code)
    longest = std::max(longest, static_cast<int>(std::string_view(tokenNames[code]).size()));
  return longest;
}
static_assert(longestKeyword() < 8, "a keyword is one word");

constexpr bool expressionKeywordsAreShort() {
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    const auto length = static_cast<int>(std::string_view(tokenNames[code]).size());
    if (isExpressionKeyword(static_cast<Token>(code)) && length > longestExpressionKeyword)
      return false;
  }
  return true;
}
static_assert(expressionKeywordsAreShort());

// The keywords are found through a hash of the words of their names, with open addressing and
// linear probing.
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

inline constexpr KeywordIndex keywordIndex = makeKeywordIndex();
static_assert(keywordIndex.longestProbe <= 2, "the hash spreads the keywords");

} // namespace lexical

/// The keyword (codes 40 to 50) whose name is the identifier of length characters and first
/// word word, under comparison; nothing when it is none.
constexpr std::optional<Token> findKeyword(NameComparison comparison, std::uint64_t word,
                                           int length) {
  using namespace lexical;
  if (length > longestKeyword())
    return std::nullopt;
  word = comparedWord(comparison, word);
  for (int slot = keywordSlot(word); keywordIndex.word[slot] != 0;
       slot = (slot + 1) % keywordSlots) {
    if (keywordIndex.word[slot] == word)
      return static_cast<Token>(keywordIndex.code[slot]);
  }
  return std::nullopt;
}

/// The keyword rule: the keyword that an identifier is, in a structure definition (structMode)
/// any of them, elsewhere only hi, lo and x; every other name is an identifier.
constexpr std::optional<Token> keywordOf(NameComparison comparison, std::uint64_t word, int length,
                                         bool structMode) {
  if (!structMode && length > longestExpressionKeyword)
    return std::nullopt;
  const std::optional<Token> keyword = findKeyword(comparison, word, length);
  if (keyword && !structMode && !isExpressionKeyword(*keyword))
    return std::nullopt;
  return keyword;
}

/// The level at which a two-operand operator binds where each binds at a level of its own, the
/// higher the tighter: >>, <<, ^, &, |, /, *, -, +; 0 for a token that is no such operator.
constexpr int ownLevel(Token token) {
  switch (token) {
  case Token::ShiftRight:
    return 9;
  case Token::ShiftLeft:
    return 8;
  case Token::Caret:
    return 7;
  case Token::Ampersand:
    return 6;
  case Token::Bar:
    return 5;
  case Token::Slash:
    return 4;
  case Token::Star:
    return 3;
  case Token::Minus:
    return 2;
  case Token::Plus:
    return 1;
  default:
    return 0;
  }
}

/// An operator as the lexer reads it: its token and how many characters it takes.
struct OperatorSpelling {
  Token token;
  int length;
};

/// The operator that the operator character at pos starts: the longer form of "!=", "&&", "<=",
/// "<<", ">=", ">>" and "||" when its second character follows. A ";" (a comment), a "*" that
/// begins a line (a comment line) and a "%" before digits (a binary number) are the scan's to
/// tell apart; here they are the operators they spell elsewhere.
constexpr OperatorSpelling operatorAt(const char* pos) {
  const char next = pos[1];
  switch (*pos) {
  case '!':
    return next == '=' ? OperatorSpelling{Token::NotEqual, 2} : OperatorSpelling{Token::Not, 1};
  case '&':
    return next == '&' ? OperatorSpelling{Token::LogicalAnd, 2}
                       : OperatorSpelling{Token::Ampersand, 1};
  case '<':
    if (next == '=')
      return {Token::LessEqual, 2};
    return next == '<' ? OperatorSpelling{Token::ShiftLeft, 2} : OperatorSpelling{Token::Less, 1};
  case '>':
    if (next == '=')
      return {Token::GreaterEqual, 2};
    return next == '>' ? OperatorSpelling{Token::ShiftRight, 2}
                       : OperatorSpelling{Token::Greater, 1};
  case '|':
    return next == '|' ? OperatorSpelling{Token::LogicalOr, 2} : OperatorSpelling{Token::Bar, 1};
  case '#':
    return {Token::Hash, 1};
  case '%':
    return {Token::Percent, 1};
  case '(':
    return {Token::LeftParen, 1};
  case ')':
    return {Token::RightParen, 1};
  case '*':
    return {Token::Star, 1};
  case '+':
    return {Token::Plus, 1};
  case ',':
    return {Token::Comma, 1};
  case '-':
    return {Token::Minus, 1};
  case '/':
    return {Token::Slash, 1};
  case ':':
    return {Token::Colon, 1};
  case ';':
    return {Token::Semicolon, 1};
  case '=':
    return {Token::Equal, 1};
  case '^':
    return {Token::Caret, 1};
  case '~':
    return {Token::Tilde, 1};
  default:
    return {Token::BadToken, 1};
  }
}

} // namespace zelk
