#pragma once

#include <cstdint>

namespace zelk {

/// Token codes: 0 to 53 are the terminals of the operand grammar.
enum class Token : std::int16_t {
  Reported = -3,  ///< the lexer reported an error: the operand fails without another report
  BadString = -2, ///< a string whose closing delimiter was not found
  BadToken = -1,  ///< invalid characters, a malformed number, a macro name in pass 2
  Error = 0,      ///< "<error>": never returned; the operand kind of no parse
  Number = 1,     ///< a number or resolved symbol; its value has been pushed
  String = 2,     ///< a quoted string; a String value has been pushed
  Newline = 3,    ///< end of line
  Newline2 = 4,   ///< end of line in struct mode
  Identifier = 5, ///< a name that was not turned into a value
  KindStruct = 6, ///< operand kinds, only ever returned as the pending token
  KindCmap = 7,
  KindExpression = 8,
  KindByteList = 9,
  KindWordList = 10,
  KindImmOrAddr = 11,
  KindOptExpr = 12,
  KindText = 13,
  KindBlank = 14,
  KindAddress = 15,
  Not = 16,          ///< !
  NotEqual = 17,     ///< !=
  Hash = 18,         ///< #
  Dollar = 19,       ///< $ (the location counter)
  Percent = 20,      ///< %
  Ampersand = 21,    ///< &
  LogicalAnd = 22,   ///< &&
  LeftParen = 23,    ///< (
  RightParen = 24,   ///< )
  Star = 25,         ///< *
  Plus = 26,         ///< +
  Comma = 27,        ///< ,
  Minus = 28,        ///< -
  Slash = 29,        ///< /
  Colon = 30,        ///< :
  Semicolon = 31,    ///< ;
  Less = 32,         ///< <
  ShiftLeft = 33,    ///< <<
  LessEqual = 34,    ///< <=
  Equal = 35,        ///< =
  Greater = 36,      ///< >
  GreaterEqual = 37, ///< >=
  ShiftRight = 38,   ///< >>
  Caret = 39,        ///< ^
  Align = 40,        ///< keywords, 40 to 50, in ascending order
  Db = 41,
  Dd = 42,
  Ds = 43,
  Dw = 44,
  End = 45,
  Hi = 46,
  Label = 47,
  Lo = 48,
  Struct = 49,
  X = 50,
  Bar = 51,          ///< |
  LogicalOr = 52,    ///< ||
  Tilde = 53,        ///< ~
  EndOfInput = 1000, ///< no further source line exists
};

/// Number of grammar terminals (codes 0 to 53).
constexpr int terminalCount = 54;

/// The names of the terminals, indexed by code.
inline constexpr const char* tokenNames[terminalCount] = {
    // clang-format off
    "<error>", "<number>", "<string>", "<newline>", "<newline2>", "<identifier>",
    "<struct>", "<cmap>", "<expression>", "<bytelist>", "<wordlist>", "<immoraddr>",
    "<optexpr>", "<text>", "<blank>", "<address>",
    "!", "!=", "#", "$", "%", "&", "&&", "(", ")", "*", "+", ",", "-", "/", ":", ";",
    "<", "<<", "<=", "=", ">", ">=", ">>", "^",
    "align", "db", "dd", "ds", "dw", "end", "hi", "label", "lo", "struct", "x",
    "|", "||", "~",
    // clang-format on
};

/// The token's code as a number.
constexpr int tokenCode(Token token) { return static_cast<int>(token); }

} // namespace zelk
