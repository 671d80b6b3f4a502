#pragma once

#include "frontend/tokens.h"

#include <cstdint>

namespace zelk {

/// The text the lexer scans when the current line is used up or dropped.
inline constexpr char emptyText[] = "";

/// The lexer's line-end protocol: every line end is delivered twice, the input end once more.
enum class LineState : std::uint8_t { Reading, NewlineSent, InputEnded };

/// The lexer's state for the run.
struct LexerState {
  const char* scanPos = emptyText;    ///< next character; inside lineBuffer or emptyText
  const char* tokenStart = emptyText; ///< first character of the last token
  char tokenText[258] = {};           ///< text of the last identifier or string
  int tokenLength = 0;                ///< characters in tokenText
  /// The first eight characters of the last identifier, character i at bits 8i, zero above
  /// its end: names are compared as one word.
  std::uint64_t tokenWord = 0;
  bool inColumnOne = false;          ///< the last identifier began the line
  Token pendingToken = Token::Error; ///< returned by the next call instead of scanning
  bool structMode = false;           ///< a structure definition is being parsed
  Token lastToken = Token::Error;    ///< the last token returned
  bool starIsLocation = false;       ///< the last "*" read stood for the location counter
  LineState lineState = LineState::Reading;

  /// Drops the rest of the current line: the next token is the first one of the next line.
  void dropRestOfLine() {
    scanPos = emptyText;
    lineState = LineState::Reading;
  }
};

/// Longest identifier kept; further characters begin the next token.
constexpr int maxIdentifierLength = 31;
/// Longest string.
constexpr int maxStringLength = 250;

} // namespace zelk
