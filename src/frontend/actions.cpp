#include "frontend/actions.h"

#include "core/assembler.h"
#include "core/name_notes.h"
#include "core/statement_state.h"
#include "frontend/escapes.h"
#include "frontend/lexer.h"
#include "frontend/tokens.h"
#include "listing/listing.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>

namespace zelk {

/// Flag bit of a structure member's symbol.
constexpr std::uint8_t structMemberFlag = 0x40;

// An empty stack counts as resolved here, so a caller still needs a value to be there before it
// pops.
static bool topIsUnresolved(const ValueStack& values) {
  return !values.empty() && values.top().kind == ValueKind::Unresolved;
}

static std::uint32_t asUnsigned(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Wraps modulo 2^32, so 0xffffffff becomes -1.
static std::int32_t asSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

/// The low 16 bits of a value read as a signed number: the way counts and alignments are taken.
static std::int16_t low16Signed(std::int32_t value) { return static_cast<std::int16_t>(value); }

/// L / R truncated toward zero; the one quotient that does not fit wraps around.
static std::int32_t truncatedQuotient(std::int32_t left, std::int32_t right) {
  // INT32_MIN / -1 overflows, which is undefined in C++ and traps on some processors, so it must
  // be caught before the division. The caller has already excluded a zero divisor.
  if (left == std::numeric_limits<std::int32_t>::min() && right == -1)
    return left;
  return left / right;
}

/// L - (L / R) * R: the remainder takes the sign of L.
static std::int32_t truncatedRemainder(std::int32_t left, std::int32_t right) {
  // Every number leaves remainder 0 here, and the test keeps INT32_MIN % -1, which is undefined,
  // from being computed. Otherwise -7 and 2 give -1.
  if (right == -1)
    return 0;
  return left % right;
}

/// The shift count is the low 16 bits of R, unsigned.
static std::uint32_t shiftCount(std::int32_t right) { return asUnsigned(right) & 0xffff; }

static std::int32_t shiftLeft(std::int32_t left, std::int32_t right) {
  std::uint32_t count = shiftCount(right);
  // C++ leaves a shift by 32 or more undefined, so the result is set by hand. A count of -1 is
  // read as 65535 and gives 0, while 65537 is read as 1.
  return count >= 32 ? 0 : asSigned(asUnsigned(left) << count);
}

static std::int32_t shiftRight(std::int32_t left, std::int32_t right) {
  std::uint32_t count = shiftCount(right);
  // Large counts give what repeated sign-filling shifts would end in: -1 for a negative number, 0
  // otherwise.
  if (count >= 32)
    return left < 0 ? -1 : 0;
  return left >> count;
}

/// Computes L op R for two defined numbers; false for a zero divisor.
static bool evaluate(Token op, std::int32_t left, std::int32_t right, std::int32_t& result) {
  // Plus, Minus and Star work on these unsigned copies, because signed overflow is undefined while
  // unsigned arithmetic wraps: 2147483647 + 1 gives -2147483648.
  std::uint32_t l = asUnsigned(left);
  std::uint32_t r = asUnsigned(right);
  switch (op) {
  case Token::Bar:
    result = left | right;
    return true;
  case Token::Caret:
    result = left ^ right;
    return true;
  case Token::Ampersand:
    result = left & right;
    return true;
  case Token::Equal:
    // Comparisons and logical operators yield 1 for true and 0 for false.
    result = left == right;
    return true;
  case Token::NotEqual:
    result = left != right;
    return true;
  case Token::Less:
    result = left < right;
    return true;
  case Token::Greater:
    result = left > right;
    return true;
  case Token::LessEqual:
    result = left <= right;
    return true;
  case Token::GreaterEqual:
    result = left >= right;
    return true;
  case Token::ShiftLeft:
    result = shiftLeft(left, right);
    return true;
  case Token::ShiftRight:
    result = shiftRight(left, right);
    return true;
  case Token::Plus:
    result = asSigned(l + r);
    return true;
  case Token::Minus:
    result = asSigned(l - r);
    return true;
  case Token::Star:
    result = asSigned(l * r);
    return true;
  case Token::Slash:
    if (right == 0)
      return false;
    result = truncatedQuotient(left, right);
    return true;
  case Token::Percent:
    if (right == 0)
      return false;
    result = truncatedRemainder(left, right);
    return true;
  // Both sides were computed before this call, so nothing is short-circuited: a division by zero
  // on the right fails even when the left side decides the result.
  case Token::LogicalOr:
    result = left != 0 || right != 0;
    return true;
  case Token::LogicalAnd:
    result = left != 0 && right != 0;
    return true;
  default:
    // With assertions compiled out, an unexpected operator yields 0 and no error.
    assert(false && "the grammar passes only two-operand operators");
    result = 0;
    return true;
  }
}

ErrorCode applyOperator(Assembler& as, std::int16_t op) {
  // The right operand was pushed last and so comes off first; swapping these two lines would
  // reverse Minus, Slash, the shifts and the ordered comparisons.
  const ValueNumber right = as.values.popNumber();
  const ValueNumber left = as.values.popNumber();
  // A forward reference keeps the whole result unknown, without any error, until pass 2.
  if (left.kind == ValueKind::Unresolved || right.kind == ValueKind::Unresolved)
    return as.values.pushUnresolved();
  std::int32_t result = 0;
  // On a zero divisor both operands are already gone and no result is pushed.
  if (!evaluate(static_cast<Token>(op), left.number, right.number, result))
    return ErrorCode::DivisionByZero;
  return as.values.pushNumber(result);
}

ErrorCode applyPrefix(Assembler& as, std::int16_t op) {
  // The unresolved value stays on the stack as the result, so the prefix has no effect on it.
  if (topIsUnresolved(as.values))
    return ErrorCode::None;
  std::int32_t value = as.values.popNumber().number;
  std::int32_t result = 0;
  switch (static_cast<Token>(op)) {
  case Token::Minus:
    // Negating in unsigned arithmetic leaves INT32_MIN unchanged instead of overflowing.
    result = asSigned(0u - asUnsigned(value));
    break;
  case Token::Not:
    result = value == 0;
    break;
  case Token::Tilde:
    result = ~value;
    break;
  case Token::Hi:
    // Takes bits 8 to 15 only: 0x12345 gives 0x23.
    result = (value >> 8) & 0xff;
    break;
  case Token::Lo:
    result = value & 0xff;
    break;
  default:
    assert(false && "the grammar passes only prefix operators");
    result = value;
    break;
  }
  return as.values.pushNumber(result);
}

ErrorCode stringToNumber(Assembler& as, std::int16_t) {
  Value constant = as.values.pop();
  // Escapes are decoded first, so the size tested below counts resulting bytes, not characters as
  // written.
  decodeEscapes(constant.text);
  const std::string& bytes = constant.text;
  auto byte = [&bytes](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index]));
  };
  switch (bytes.size()) {
  case 0:
    return as.values.pushNumber(0);
  case 1:
    return as.values.pushNumber(static_cast<std::int32_t>(byte(0)));
  case 2:
    // The first byte is the high one, so "AB" gives 0x4142. Two bytes are sign-extended, so 0x80
    // 0x00 gives -32768, whereas a single byte stays within 0 to 255.
    return as.values.pushNumber(static_cast<std::int16_t>(byte(0) << 8 | byte(1)));
  case 4:
    return as.values.pushNumber(asSigned(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)));
  default:
    // Three bytes, or more than four, have no numeric value.
    return ErrorCode::ValueOutOfRange;
  }
}

ErrorCode pushLocation(Assembler& as, std::int16_t) {
  // The counter moves on only after the statement is done, in listAndAdvance, so the operand sees
  // the address before the statement's own bytes.
  return as.values.pushNumber(as.location.locationCounter);
}

ErrorCode setOperandForm(Assembler& as, std::int16_t form) {
  // The first argument selects the overload for the operand state, so this is not a recursive
  // call.
  setOperandForm(as.operand, static_cast<OperandForm>(form));
  return ErrorCode::None;
}

ErrorCode setForcePrefix(Assembler& as, std::int16_t prefix) {
  setForcePrefix(as.operand, static_cast<ForcePrefix>(prefix));
  return ErrorCode::None;
}

ErrorCode endStructMode(Assembler& as, std::int16_t) {
  // parseAndRun makes the same call when an operand fails to parse, so the mode ends on that path
  // too.
  as.lexer.endStructMode();
  return ErrorCode::None;
}

ErrorCode structBegin(Assembler& as, std::int16_t withStart) {
  OperandState& operand = as.operand;
  std::uint16_t start = 0;
  if (withStart != 0) {
    if (topIsUnresolved(as.values))
      return ErrorCode::UndefinedLabel;
    start = static_cast<std::uint16_t>(as.values.pop().number);
  }
  operand.structOffset = start;
  operand.structName = std::move(as.values.pop().text);
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Structure, operand.structName, nullptr);
  listStructLine(as, true, operand.structOffset);
  return ErrorCode::None;
}

/// Pops a count or an alignment that must be known in pass 1 and at least minimum.
static ErrorCode popCount(ValueStack& values, int minimum, std::int16_t& count) {
  if (topIsUnresolved(values))
    return ErrorCode::UndefinedLabel;
  // Only the low 16 bits count: 65537 is taken as 1, and 40000 becomes -25536 and is refused.
  count = low16Signed(values.pop().number);
  return count < minimum ? ErrorCode::ValueOutOfRange : ErrorCode::None;
}

ErrorCode structMember(Assembler& as, std::int16_t sizeClass) {
  std::int16_t size = sizeClass;
  if (sizeClass == sizeclass::counted) {
    if (ErrorCode error = popCount(as.values, 1, size); error != ErrorCode::None)
      return error;
  }
  Value name = as.values.pop();
  OperandState& operand = as.operand;
  const std::int16_t offset = static_cast<std::int16_t>(operand.structOffset);
  const auto flags = static_cast<std::uint8_t>(structMemberFlag | sizeClass);
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Field, name.text, nullptr);
  if (ErrorCode error = definitionError(
          as.symbols.define(name.text, offset, SymbolKind::Fixed, flags, as.run.pass));
      error != ErrorCode::None)
    return error;
  listStructLine(as, true, operand.structOffset);
  operand.structOffset = static_cast<std::uint16_t>(operand.structOffset + size);
  return ErrorCode::None;
}

ErrorCode structAlign(Assembler& as, std::int16_t kind) {
  OperandState& operand = as.operand;
  std::uint32_t offset = operand.structOffset;
  if (kind == structAlignEven) {
    // Adds 1 to an odd offset: 5 becomes 6, and 6 stays.
    offset += offset & 1;
  } else {
    std::int16_t amount = 0;
    // A minimum of at least 1 keeps the divisor below from being zero and the conversion to
    // unsigned from turning a negative amount into a huge one.
    const int minimum = kind == structAlignMultiple ? 2 : 1;
    if (ErrorCode error = popCount(as.values, minimum, amount); error != ErrorCode::None)
      return error;
    const auto step = static_cast<std::uint32_t>(amount);
    // Rounds up to a multiple, or else just skips step bytes. Offset 5 with step 4 gives (5 + 3) /
    // 4 * 4 = 8 in the first case and 9 in the second. The 32-bit sum cannot wrap before the
    // division.
    offset = kind == structAlignMultiple ? (offset + step - 1) / step * step : offset + step;
  }
  operand.structOffset = static_cast<std::uint16_t>(offset);
  listStructLine(as, false, 0);
  return ErrorCode::None;
}

ErrorCode runAction(Assembler& as, Action action, std::int16_t argument) {
  // The meaning of argument depends on the action: an operator token, a size class, an operand
  // form or a flag. With no default label, compilers can warn about an action left out.
  switch (action) {
  case Action::None:
  case Action::Accept:
    return ErrorCode::None;
  case Action::SetOperandForm:
    return setOperandForm(as, argument);
  case Action::SetForcePrefix:
    return setForcePrefix(as, argument);
  case Action::EndStructMode:
    return endStructMode(as, argument);
  case Action::StructBegin:
    return structBegin(as, argument);
  case Action::StructMember:
    return structMember(as, argument);
  case Action::StructAlign:
    return structAlign(as, argument);
  case Action::ApplyPrefix:
    return applyPrefix(as, argument);
  case Action::ApplyOperator:
    return applyOperator(as, argument);
  case Action::StringToNumber:
    return stringToNumber(as, argument);
  case Action::PushLocation:
    return pushLocation(as, argument);
  }
  return ErrorCode::None;
}

} // namespace zelk
