#pragma once

#include "core/error_code.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

/// What a value holds.
enum class ValueKind : std::uint8_t { Number = 1, String = 2, Unresolved = 3 };

/// One operand value on the way from the front end to a handler.
struct Value {
  ValueKind kind = ValueKind::Number;
  std::int32_t number = 0; ///< the number; 0 for Unresolved
  std::string text;        ///< a String's text, escapes not yet decoded
};

/// The kind and number of a value, without its text.
struct ValueNumber {
  ValueKind kind;
  std::int32_t number;
};

/// The operand values of one statement, first pushed deepest. A value is pushed into its place
/// on the stack, so that a place keeps the room of its text from one statement to the next.
class ValueStack {
public:
  static constexpr int capacity = 100;

  /// Pushes a value; StackOverflow (nothing stored) when 100 are already there.
  ErrorCode push(Value value);
  /// Pushes a Number.
  ErrorCode pushNumber(std::int32_t number) { return pushWithoutText(ValueKind::Number, number); }
  /// Pushes an Unresolved value.
  ErrorCode pushUnresolved() { return pushWithoutText(ValueKind::Unresolved, 0); }
  /// Pushes a String holding a copy of text.
  ErrorCode pushString(std::string_view text);
  /// Removes and returns the top value; an empty stack yields an Unresolved value.
  Value pop() {
    // A value without text, the usual one, is copied out: there is no text to move.
    if (size_ != 0) {
      const Value& value = entries_[static_cast<std::size_t>(size_ - 1)];
      if (value.text.empty()) {
        --size_;
        return Value{value.kind, value.number, {}};
      }
    }
    return popWithText();
  }
  /// Removes the top value and returns its kind and number; an empty stack yields Unresolved.
  ValueNumber popNumber() {
    if (size_ == 0)
      return {ValueKind::Unresolved, 0};
    const Value& value = entries_[static_cast<std::size_t>(--size_)];
    return {value.kind, value.number};
  }
  /// The top value; must not be empty.
  const Value& top() const { return entries_[static_cast<std::size_t>(size_ - 1)]; }
  /// The value at position index from the bottom (0 is the first pushed).
  const Value& at(int index) const { return entries_[static_cast<std::size_t>(index)]; }
  /// Number of values.
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Drops every value.
  void clear() { size_ = 0; }

private:
  /// pop for a value with text, or for an empty stack.
  Value popWithText();
  ErrorCode pushWithoutText(ValueKind kind, std::int32_t number) {
    if (size_ == capacity)
      return ErrorCode::StackOverflow;
    Value& value = entries_[static_cast<std::size_t>(size_++)];
    value.kind = kind;
    value.number = number;
    value.text.clear();
    return ErrorCode::None;
  }

  std::array<Value, capacity> entries_;
  int size_ = 0;
};

/// The shape of the last operand, as its kind gives it; the numbers are those the grammar's
/// actions record.
enum class OperandForm : std::int16_t {
  Immediate = -1,        ///< "#" and an expression
  Plain = 0,             ///< an address or an expression
  Indexed = 1,           ///< ",x": indexed without an offset
  IndexedWithOffset = 2, ///< "n,x"
  Absent = 0,            ///< an optional expression or a cmap operand left out
  Present = 1,           ///< an optional expression given; a cmap operand of one expression
  WithList = 2,          ///< a cmap operand of an expression and a byte list
};

/// The force prefix of an address; the numbers are those the grammar's actions record, so that
/// those below None ask for the direct form.
enum class ForcePrefix : std::int16_t {
  LessLess = -2,      ///< "<<"
  Less = -1,          ///< "<"
  None = 0,           ///< no prefix
  Greater = 1,        ///< ">"
  GreaterGreater = 2, ///< ">>"
};

/// The shape of the last operand and the structure being defined.
struct OperandState {
  OperandForm operandForm = OperandForm::Plain;
  ForcePrefix forcePrefix = ForcePrefix::None;
  std::uint16_t structOffset = 0; ///< offset of the next member; after the definition its size
  std::string structName;         ///< name of the structure being defined
};

} // namespace zelk
