#pragma once

#include "core/error_code.h"
#include "frontend/values.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The semantic actions run when the operand parser reduces a rule.
enum class Action : std::uint8_t {
  None,           ///< the rule has no action
  Accept,         ///< rule 0: the operand is accepted
  SetOperandForm, ///< argument: the OperandForm's number
  SetForcePrefix, ///< argument: the ForcePrefix's number
  EndStructMode,
  StructBegin,   ///< argument: 0 without a start value, 1 with one
  StructMember,  ///< argument: the size class, 0 label, 1 db, 2 dw, 3 ds name,count, 4 dd
  StructAlign,   ///< argument: structAlignEven, structAlignMultiple or structAlignSkip
  ApplyPrefix,   ///< argument: the token code of -, !, ~, hi or lo
  ApplyOperator, ///< argument: the token code of the two-operand operator
  StringToNumber,
  PushLocation,
};

/// Arguments of StructAlign.
constexpr std::int16_t structAlignEven = 0;
constexpr std::int16_t structAlignMultiple = 1;
constexpr std::int16_t structAlignSkip = 2;

/// Runs an action with its argument; returns 0 or the error that ends the parse.
ErrorCode runAction(Assembler& as, Action action, std::int16_t argument);

/// Replaces the two top values by the result of the operator whose token code is op.
ErrorCode applyOperator(Assembler& as, std::int16_t op);
/// Replaces the top value by the result of the prefix (-, !, ~, hi or lo) whose token code is op.
ErrorCode applyPrefix(Assembler& as, std::int16_t op);
/// Replaces the String on top by its value as a character constant.
ErrorCode stringToNumber(Assembler& as, std::int16_t unused);
/// Pushes the location counter.
ErrorCode pushLocation(Assembler& as, std::int16_t unused);
/// Records the form of the operand, given as its number.
ErrorCode setOperandForm(Assembler& as, std::int16_t form);
/// setOperandForm on the operand's state itself, for callers that can inline it.
inline void setOperandForm(OperandState& operand, OperandForm form) { operand.operandForm = form; }
/// Records the force prefix of the operand, given as its number.
ErrorCode setForcePrefix(Assembler& as, std::int16_t prefix);
/// setForcePrefix on the operand's state itself, for callers that can inline it.
inline void setForcePrefix(OperandState& operand, ForcePrefix prefix) {
  operand.forcePrefix = prefix;
}
/// Ends the structure definition's multi-line parse.
ErrorCode endStructMode(Assembler& as, std::int16_t unused);
/// Takes the structure's name and, when withStart is 1, its start offset.
ErrorCode structBegin(Assembler& as, std::int16_t withStart);
/// Defines the member on top of the stack at the current offset and moves past it.
ErrorCode structMember(Assembler& as, std::int16_t sizeClass);
/// Moves the offset: to an even value, to a multiple of the top value, or past a gap.
ErrorCode structAlign(Assembler& as, std::int16_t kind);

} // namespace zelk
