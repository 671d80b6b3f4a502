#pragma once

#include "core/error_code.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelk {

/// The label of a statement, held in place: a label is an identifier, which the lexer keeps to
/// 31 characters, so taking one is a copy of fixed size, with no allocation. The full name of a
/// local label (its scope and its name) is longer.
class StatementLabel {
public:
  /// Room for the longest identifier.
  static constexpr std::size_t identifierCapacity = 31;
  /// Room for the longest label: the full name of a local label.
  static constexpr std::size_t capacity = 95;

  /// Takes text, as assign does.
  StatementLabel& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  /// Takes text, at most capacity characters (a longer one is cut there).
  void assign(std::string_view text) {
    assert(text.size() <= capacity && "a label is an identifier");
    text = text.substr(0, capacity);
    length_ = static_cast<std::uint8_t>(text.size());
    if (!text.empty())
      std::memcpy(text_, text.data(), text.size());
  }
  /// Takes the identifier in buffer, whose first length characters are the label: the buffer
  /// holds at least identifierCapacity + 1 bytes, all of which are copied at once.
  void assignFromBuffer(const char* buffer, std::size_t length) {
    assert(length <= identifierCapacity && "a label is an identifier");
    length_ = static_cast<std::uint8_t>(std::min(length, identifierCapacity));
    std::memcpy(text_, buffer, identifierCapacity + 1);
  }
  /// Makes the label empty.
  void clear() { length_ = 0; }
  /// Whether the statement has no label.
  bool empty() const { return length_ == 0; }
  /// The label's text.
  std::string_view view() const { return {text_, length_}; }
  /// The label's text, where a name is taken as a view (the symbol table) ...
  operator std::string_view() const { return view(); }
  /// ... or as a string of its own (a macro's name).
  operator std::string() const { return std::string(view()); }

private:
  char text_[capacity + 1] = {};
  std::uint8_t length_ = 0;
};

/// What the current statement has produced; reset after every statement.
struct StatementState {
  StatementLabel label;         ///< the label of the line, empty when none
  std::uint8_t labelFlags = 0;  ///< flags the label gets: section << 4 | size class
  std::uint16_t byteCount = 0;  ///< bytes placed by the statement so far
  std::uint16_t cycleCount = 0; ///< cycle count for the listing; 99 = too many
  bool valueLine = false;       ///< the statement shows a value of its own
  std::int32_t shownValue = 0;  ///< the value of a value line
  /// Left by the memory image, or by a name pass 2 meets undefined, for this statement.
  ErrorCode pendingError = ErrorCode::None;
  bool conditionalRow = false; ///< the row is if, else or endif
  bool fromMacro = false;      ///< the line came from a macro expansion
  bool reservedOnly = false;   ///< its bytes are reserved, none written
  bool listThisLine = false;   ///< set by the reader, cleared by the listing

  /// Starts the next statement in segment; keeps listThisLine, which the reader owns.
  void reset(int segment) {
    label.clear();
    labelFlags = static_cast<std::uint8_t>(segment * 16);
    byteCount = 0;
    cycleCount = 0;
    valueLine = false;
    shownValue = 0;
    pendingError = ErrorCode::None;
    conditionalRow = false;
    fromMacro = false;
    reservedOnly = false;
  }
};

/// Size classes of a label's flags (bits 0-2).
namespace sizeclass {
constexpr std::uint8_t none = 0;
constexpr std::uint8_t byteData = 1;
constexpr std::uint8_t wordData = 2;
constexpr std::uint8_t counted = 3;
constexpr std::uint8_t longData = 4;
constexpr std::uint8_t code = 5;
} // namespace sizeclass

/// Sets the size class of the statement's label, keeping its section.
inline void setSizeClass(StatementState& statement, std::uint8_t sizeClass) {
  statement.labelFlags = static_cast<std::uint8_t>((statement.labelFlags & 0xf8) | sizeClass);
}

} // namespace zelk
