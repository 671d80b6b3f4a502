#pragma once

#include "driver/error_code.h"

#include <cstdint>
#include <string>

namespace zelk {

/// What the current statement has produced; reset after every statement.
struct StatementState {
  std::string label;                        ///< the label of the line, empty when none
  std::uint8_t labelFlags = 0;              ///< flags the label gets: section << 4 | size class
  std::uint16_t byteCount = 0;              ///< bytes placed by the statement so far
  std::uint16_t cycleCount = 0;             ///< cycle count for the listing; 99 = too many
  bool valueLine = false;                   ///< the statement shows a value of its own
  std::int32_t shownValue = 0;              ///< the value of a value line
  ErrorCode pendingError = ErrorCode::None; ///< left by the memory image for this statement
  bool conditionalRow = false;              ///< the row is if, else or endif
  bool fromMacro = false;                   ///< the line came from a macro expansion
  bool listThisLine = false;                ///< set by the reader, cleared by the listing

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
