#include "directives/character_map.h"

#include "core/assembler.h"

#include <cstddef>
#include <string>

namespace zelk {

namespace {

// Where the entries of a two-part cmap operand are stored, from the start index upward.
struct MapWriter {
  CharacterMap& characterMap;
  std::size_t next; ///< the entry the next byte goes to; 256 once the map is full

  ErrorCode store(std::uint8_t byte) {
    if (next >= characterMap.map.size())
      return ErrorCode::ValueOutOfRange;
    characterMap.map[next++] = byte;
    return ErrorCode::None;
  }
  /// Stores the characters as written: a backslash maps like any other character.
  ErrorCode storeText(const std::string& text) {
    for (char c : text)
      if (ErrorCode error = store(static_cast<std::uint8_t>(c)); error != ErrorCode::None)
        return error;
    return ErrorCode::None;
  }
};

} // namespace

static bool isByte(std::int32_t number) { return number >= -128 && number <= 255; }

// A number item is one entry: -128 to 255, stored as its low 8 bits.
static ErrorCode byteOf(const Value& value, std::uint8_t& byte) {
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  if (!isByte(value.number))
    return ErrorCode::ValueOutOfRange;
  byte = static_cast<std::uint8_t>(value.number);
  return ErrorCode::None;
}

// The first entry a two-part operand sets: a single character or a byte number. The text is
// taken as written, so "\n" is two characters here and refused.
static ErrorCode startIndex(const Value& value, std::size_t& index) {
  std::uint8_t byte = 0;
  if (value.kind == ValueKind::String) {
    if (value.text.size() != 1)
      return ErrorCode::ValueOutOfRange;
    byte = static_cast<std::uint8_t>(value.text[0]);
  } else if (ErrorCode error = byteOf(value, byte); error != ErrorCode::None) {
    return error;
  }
  index = byte;
  return ErrorCode::None;
}

// Stores the items after the start in order, strings without escape decoding (unlike db). An
// error stops the list; the entries stored before it keep their new values.
static ErrorCode storeItems(Assembler& as) {
  const ValueStack& values = as.values;
  MapWriter writer{as.characterMap, 0};
  if (ErrorCode error = startIndex(values.at(0), writer.next); error != ErrorCode::None)
    return error;
  for (int i = 1; i < values.size(); ++i) {
    const Value& value = values.at(i);
    if (value.kind == ValueKind::String) {
      if (ErrorCode error = writer.storeText(value.text); error != ErrorCode::None)
        return error;
      continue;
    }
    std::uint8_t byte = 0;
    if (ErrorCode error = byteOf(value, byte); error != ErrorCode::None)
      return error;
    if (ErrorCode error = writer.store(byte); error != ErrorCode::None)
      return error;
  }
  return ErrorCode::None;
}

// Every entry becomes the same byte.
static ErrorCode fillMap(Assembler& as) {
  std::uint8_t byte = 0;
  if (ErrorCode error = byteOf(as.values.at(0), byte); error != ErrorCode::None)
    return error;
  as.characterMap.map.fill(byte);
  return ErrorCode::None;
}

ErrorCode cmapDirective(Assembler& as, std::uint16_t) {
  ErrorCode error = ErrorCode::None;
  // The parser leaves a value for the forms with an operand; a missing one counts as a
  // forward reference, as a pop from the empty stack does.
  if (as.operand.operandForm == OperandForm::Absent)
    as.characterMap.reset();
  else if (as.values.empty())
    error = ErrorCode::UndefinedLabel;
  else if (as.operand.operandForm == OperandForm::Present)
    error = fillMap(as);
  else
    error = storeItems(as);
  as.values.clear();
  return error;
}

} // namespace zelk
