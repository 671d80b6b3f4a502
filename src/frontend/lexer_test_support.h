#pragma once

// Helpers for the front end's unit tests: a line put straight into the input, and short texts
// that state a token or the value stack at a glance.

#include "core/assembler.h"
#include "frontend/tokens.h"
#include "frontend/values.h"

#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

namespace zelk {

/// Puts text (one line with its "\n") into lineBuffer, as the reader would, and points the lexer
/// at its first character.
inline void setLine(Assembler& as, std::string_view text) {
  assert(text.size() < sizeof as.input.lineBuffer && "the line fits the line buffer");
  std::memcpy(as.input.lineBuffer, text.data(), text.size());
  as.input.lineBuffer[text.size()] = '\0';
  as.lexer.scanPos = as.input.lineBuffer;
  as.lexer.lineState = LineState::Reading;
}

/// The token's name: the grammar's name for a terminal, else "BadToken", "BadString" or
/// "EndOfInput".
inline std::string describe(Token token) {
  int code = tokenCode(token);
  if (code >= 0 && code < terminalCount)
    return tokenNames[code];
  switch (token) {
  case Token::BadString:
    return "BadString";
  case Token::BadToken:
    return "BadToken";
  case Token::EndOfInput:
    return "EndOfInput";
  default:
    return "token" + std::to_string(code);
  }
}

/// The values from the deepest up, separated by spaces: a Number in decimal, a String in
/// double quotes, Unresolved as "?".
inline std::string describe(const ValueStack& values) {
  std::string text;
  for (int i = 0; i < values.size(); ++i) {
    const Value& value = values.at(i);
    if (!text.empty())
      text += ' ';
    switch (value.kind) {
    case ValueKind::Number:
      text += std::to_string(value.number);
      break;
    case ValueKind::String:
      text += '"' + value.text + '"';
      break;
    case ValueKind::Unresolved:
      text += '?';
      break;
    }
  }
  return text;
}

/// The lexer's state and the values and errors it made, as one text; positions are offsets into
/// lineBuffer ("e" for emptyText).
inline std::string describeLexer(const Assembler& as) {
  const LexerState& lexer = as.lexer;
  auto offset = [&as](const char* pos) {
    if (pos == emptyText)
      return std::string("e");
    return std::to_string(pos - as.input.lineBuffer);
  };
  return "scan " + offset(lexer.scanPos) + " start " + offset(lexer.tokenStart) + " text \"" +
         std::string(lexer.tokenText, static_cast<std::size_t>(lexer.tokenLength)) + "\"/" +
         std::to_string(lexer.tokenLength) + " word " + std::to_string(lexer.tokenWord) +
         " column1 " + std::to_string(lexer.inColumnOne) + " pending " +
         std::to_string(tokenCode(lexer.pendingToken)) + " struct " +
         std::to_string(lexer.structMode) + " last " + describe(lexer.lastToken) + " line " +
         std::to_string(static_cast<int>(lexer.lineState)) + " values [" + describe(as.values) +
         "] errors " + std::to_string(as.run.errorCount);
}

} // namespace zelk
