#pragma once

// Helpers for the front end's unit tests: a line put straight into the input, and short texts
// that state a token or the value stack at a glance.

#include "driver/assembler.h"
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

} // namespace zelk
