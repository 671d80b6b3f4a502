/*
 * Carries the operand stack's text-bearing paths; size_ alone marks which places are live, and a
 * full stack is refused before anything is written.
 */
#include "frontend/values.h"

#include <utility>

namespace zelk {

ErrorCode ValueStack::push(Value value) {
  if (size_ == capacity)
    return ErrorCode::StackOverflow;
  entries_[static_cast<std::size_t>(size_++)] = std::move(value);
  return ErrorCode::None;
}

ErrorCode ValueStack::pushString(std::string_view text) {
  if (size_ == capacity)
    return ErrorCode::StackOverflow;
  Value& value = entries_[static_cast<std::size_t>(size_++)];
  value.kind = ValueKind::String;
  value.number = 0;
  value.text.assign(text);
  return ErrorCode::None;
}

Value ValueStack::popWithText() {
  if (size_ == 0)
    return Value{ValueKind::Unresolved, 0, {}};
  // The place stays in the array, left valid for the next push to overwrite.
  return std::move(entries_[static_cast<std::size_t>(--size_)]);
}

} // namespace zelk
