#include "directives/data.h"

#include "core/assembler.h"
#include "core/name_notes.h"
#include "frontend/escapes.h"
#include "frontend/lexer.h"
#include "image/emit.h"

#include <string>

namespace zelk {

static bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// Places the bytes of a string item: escapes decoded, each byte translated by the character map.
// Kept out of line, so that a list of numbers needs no room for the string's copy.
[[gnu::noinline]] static void placeString(Assembler& as, const std::string& text) {
  std::string bytes = text;
  decodeEscapes(bytes);
  for (char c : bytes)
    (void)emitByte(as, as.characterMap.map[static_cast<unsigned char>(c)]);
}

// The items of a list, from the first (deepest) to the last; an error stops at its item.
static ErrorCode placeBytes(Assembler& as) {
  const ValueStack& values = as.values;
  for (int i = 0; i < values.size(); ++i) {
    const Value& value = values.at(i);
    switch (value.kind) {
    case ValueKind::String:
      placeString(as, value.text);
      break;
    case ValueKind::Number:
      // Numbers are bytes as written, never translated: only strings are text.
      if (!inRange(value.number, -128, 255))
        return ErrorCode::ValueOutOfRange;
      (void)emitByte(as, static_cast<std::uint32_t>(value.number));
      break;
    case ValueKind::Unresolved:
      (void)emitByte(as, 0);
      break;
    }
  }
  return ErrorCode::None;
}

ErrorCode byteData(Assembler& as, std::uint16_t) {
  setSizeClass(as.statement, sizeclass::byteData);
  ErrorCode error = placeBytes(as);
  as.values.clear();
  // A memory problem does not stop the list; it is returned once the list is placed.
  return error != ErrorCode::None ? error : as.statement.pendingError;
}

// The text of "fcc n,text" at pos, after the count: exactly n characters, blanks included; a
// line that ends sooner is made up with blanks, which an editor may have taken from its end.
static ErrorCode countedText(const char* pos, std::string& text) {
  std::uint32_t count = 0;
  while (*pos >= '0' && *pos <= '9' && count <= 255)
    count = count * 10 + static_cast<std::uint32_t>(*pos++ - '0');
  if (count > 255)
    return ErrorCode::ValueOutOfRange;
  if (*pos++ != ',')
    return ErrorCode::SyntaxError;
  for (; count > 0 && *pos != '\n' && *pos != '\0'; --count)
    text += *pos++;
  text.append(count, ' ');
  return ErrorCode::None;
}

// The text of "fcc /text/" at pos: the first character opens the string, the next one like it
// closes it. Quotes keep the escapes that strings have everywhere.
static ErrorCode delimitedText(const char* pos, std::string& text) {
  const char delimiter = *pos++;
  while (*pos != delimiter && *pos != '\n' && *pos != '\0')
    text += *pos++;
  if (*pos != delimiter)
    return ErrorCode::InvalidFormat;
  if (delimiter == '"' || delimiter == '\'')
    decodeEscapes(text);
  return ErrorCode::None;
}

ErrorCode classicTextData(Assembler& as, std::uint16_t) {
  setSizeClass(as.statement, sizeclass::byteData);
  const char* pos = as.lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  as.lexer.dropRestOfLine();
  if (*pos == '\n' || *pos == '\0')
    return ErrorCode::SyntaxError;
  std::string text;
  const ErrorCode error =
      *pos >= '0' && *pos <= '9' ? countedText(pos, text) : delimitedText(pos, text);
  if (error != ErrorCode::None)
    return error;
  for (char c : text)
    (void)emitByte(as, as.characterMap.map[static_cast<unsigned char>(c)]);
  return as.statement.pendingError;
}

// The words of a list, high byte first in the 6800's order, or low byte first when swapped.
static ErrorCode placeWords(Assembler& as, bool lowByteFirst) {
  const ValueStack& values = as.values;
  for (int i = 0; i < values.size(); ++i) {
    const Value& value = values.at(i);
    // A word list holds numbers only: the parser turns its strings into character constants.
    std::int32_t number = value.kind == ValueKind::Unresolved ? 0 : value.number;
    if (!inRange(number, -32768, 65535))
      return ErrorCode::ValueOutOfRange;
    const auto high = static_cast<std::uint8_t>(number >> 8);
    const auto low = static_cast<std::uint8_t>(number);
    const std::uint8_t bytes[] = {lowByteFirst ? low : high, lowByteFirst ? high : low};
    (void)emitBytes(as, bytes, 2);
  }
  return ErrorCode::None;
}

static void placeLongs(Assembler& as) {
  const ValueStack& values = as.values;
  for (int i = 0; i < values.size(); ++i) {
    const Value& value = values.at(i);
    std::int32_t number = value.kind == ValueKind::Unresolved ? 0 : value.number;
    (void)emitLong(as, static_cast<std::uint32_t>(number));
  }
}

ErrorCode wordData(Assembler& as, std::uint16_t argument) {
  ErrorCode error = ErrorCode::None;
  if (argument == 2) {
    setSizeClass(as.statement, sizeclass::wordData);
    error = placeWords(as, true);
  } else if (argument == 1) {
    setSizeClass(as.statement, sizeclass::longData);
    placeLongs(as);
  } else {
    setSizeClass(as.statement, sizeclass::wordData);
    error = placeWords(as, false);
  }
  as.values.clear();
  return error != ErrorCode::None ? error : as.statement.pendingError;
}

ErrorCode equateDirective(Assembler& as, std::uint16_t argument) {
  StatementState& statement = as.statement;
  // The statement processor refuses an equate without a label before calling this.
  if (statement.label.empty())
    return ErrorCode::LabelMustBePresent;
  // An Unresolved operand counts as 0 until its label is defined.
  ValueNumber value = as.values.popNumber();
  as.values.clear();
  std::int32_t number = value.kind == ValueKind::Unresolved ? 0 : value.number;
  // The label takes the operand's value, so it is not defined at the location counter.
  statement.valueLine = true;
  statement.shownValue = number;
  SymbolKind kind = argument == 0 ? SymbolKind::Fixed : SymbolKind::Variable;
  if (as.names != nullptr) [[unlikely]]
    noteName(as, argument == 0 ? NameRole::Constant : NameRole::Variable, statement.label, nullptr);
  constexpr std::uint8_t constantFlags = 0x50;
  return definitionError(
      as.symbols.define(statement.label, number, kind, constantFlags, as.run.pass));
}

} // namespace zelk
