#pragma once

#include "driver/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The semantic actions run when the operand parser reduces a rule.
enum class Action : std::uint8_t {
  None,           ///< the rule has no action
  Accept,         ///< rule 0: the operand is accepted
  SetOperandForm, ///< argument: the form, -1 to 2
  SetForcePrefix, ///< argument: -2 to 2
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

} // namespace zelk
