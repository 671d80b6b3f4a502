#pragma once

#include "frontend/lexical_rules.h"
#include "frontend/tokens.h"

#include <cstdint>

namespace zelk {

/// The text the lexer scans when the current line is used up or dropped.
inline constexpr char emptyText[] = "";

/// The lexer's line-end protocol: every line end is delivered twice, the input end once more.
enum class LineState : std::uint8_t { Reading, NewlineSent, InputEnded };

/// The lexer's state for the run. Only the lexer's operations change it: those below, which
/// the lexer's readers and the other parts of the run call, and the lexer's own.
struct LexerState {
  const char* scanPos = emptyText;    ///< next character; inside lineBuffer or emptyText
  const char* tokenStart = emptyText; ///< first character of the last token
  char tokenText[258] = {};           ///< text of the last identifier or string
  int tokenLength = 0;                ///< characters in tokenText
  /// The first eight characters of the last identifier as one word (core/names.h): names are
  /// compared as one word.
  std::uint64_t tokenWord = 0;
  bool inColumnOne = false;          ///< the last identifier began the line
  Token pendingToken = Token::Error; ///< returned by the next call instead of scanning
  bool structMode = false;           ///< a structure definition is being parsed
  Token lastToken = Token::Error;    ///< the last token returned
  bool starIsLocation = false;       ///< the last "*" read stood for the location counter
  LineState lineState = LineState::Reading;

  /// The line-end token: "<newline2>" while a structure is being defined.
  Token newlineToken() const { return structMode ? Token::Newline2 : Token::Newline; }

  /// Finishes a token of the line that began at start, whichever reader read it: the scan goes
  /// on at next, and token is the last token. Every token within a line ends here.
  Token finishToken(Token token, const char* start, const char* next) {
    tokenStart = start;
    scanPos = next;
    lastToken = token;
    return token;
  }
  /// Finishes a "*" at start, which stands for the location counter or multiplies.
  Token finishStar(const char* start, bool location) {
    starIsLocation = location;
    return finishToken(Token::Star, start, start + 1);
  }
  /// Finishes the first token of a line end, a line feed or a comment at start: the line is used
  /// up, and the next call delivers its end once more.
  Token finishLineEnd(const char* start) {
    lineState = LineState::NewlineSent;
    return finishToken(newlineToken(), start, emptyText);
  }
  /// Finishes the second token of a line end, after which the next line is read.
  Token finishSecondLineEnd() {
    lineState = LineState::Reading;
    return finishAs(newlineToken());
  }
  /// Finishes the input's end: one more line end, then EndOfInput on every call.
  Token finishInputEnd() {
    if (lineState == LineState::InputEnded)
      return finishAs(Token::EndOfInput);
    lineState = LineState::InputEnded;
    return finishAs(newlineToken());
  }
  /// Finishes the last token again as token, its text and place unchanged: a name in an operand
  /// becomes the number it stands for, and a token whose value found the stack full becomes
  /// Token::Reported.
  Token finishAs(Token token) {
    lastToken = token;
    return token;
  }

  /// Hands the operand kind of a row to the next call, which returns it; kind "<struct>" starts
  /// a structure definition.
  void expectOperand(Token kind) {
    pendingToken = kind;
    if (kind == Token::KindStruct)
      structMode = true;
  }
  /// Takes the pending token as the next call would return it.
  Token takePending() {
    const Token token = pendingToken;
    pendingToken = Token::Error;
    if (token == Token::KindStruct)
      structMode = true;
    return finishAs(token);
  }
  /// Ends a structure definition: line ends are "<newline>" again and names are references.
  void endStructMode() { structMode = false; }
  /// Starts a pass: no token pending, and the next call reads a line.
  void startPass() {
    lineState = LineState::Reading;
    pendingToken = Token::Error;
  }
  /// Scans on from pos, a character of the current line.
  void scanFrom(const char* pos) { scanPos = pos; }
  /// Drops the rest of the current line: the next token is the first one of the next line.
  void dropRestOfLine() {
    scanPos = emptyText;
    lineState = LineState::Reading;
  }
};

} // namespace zelk
