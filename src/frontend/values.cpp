#include "frontend/values.h"

#include <utility>

namespace zelk {

ErrorCode ValueStack::push(Value value) {
  if (size_ == capacity)
    return ErrorCode::StackOverflow;
  entries_[static_cast<std::size_t>(size_++)] = std::move(value);
  return ErrorCode::None;
}

Value ValueStack::pop() {
  if (size_ == 0)
    return Value{ValueKind::Unresolved, 0, {}};
  return std::move(entries_[static_cast<std::size_t>(--size_)]);
}

} // namespace zelk
