#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

/// What an expression's names and memory stand for.
struct ExpressionContext {
  /// The value of a name (a register, a flag, a label), or nothing when it has none.
  std::function<std::optional<std::int32_t>(std::string_view name)> name;
  /// The byte at an address.
  std::function<std::uint8_t(std::uint16_t address)> memory;
};

/// The value of an expression of the debugger: numbers as on the command line ($e000, 0xe000,
/// %101, @17, 42), names, the byte (*EXPR) and the word (**EXPR) at an address, and C's
/// operators with C's precedence (|| && | ^ & == != < <= > >= << >> + - * / % ! ~ unary -);
/// nothing with the fault in fault.
std::optional<std::int32_t>
evaluateExpression(std::string_view text, const ExpressionContext& context, std::string& fault);

} // namespace zelk
