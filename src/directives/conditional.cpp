#include "directives/conditional.h"

#include "core/assembler.h"

namespace zelk {

// A forward reference is false: in a conditional its name counts as 0 until it is defined.
static bool conditionHolds(const Value& value) {
  return value.kind == ValueKind::Number && value.number != 0;
}

ErrorCode ifDirective(Assembler& as, std::uint16_t) {
  // The operand is evaluated even in skipped text, so it is always taken off the stack.
  bool condition = conditionHolds(as.values.pop());
  as.values.clear();
  ConditionState& conditions = as.conditions;
  // Inside skipped text an if only counts nesting, so that its endif closes it and not the
  // block that is being skipped.
  if (conditions.skipDepth > 0 || !conditions.isAssembling()) {
    ++conditions.skipDepth;
    return ErrorCode::None;
  }
  // A tenth level opens no block: the lines after it belong to the enclosing block.
  if (conditions.conditionLevel == ConditionState::maxLevel)
    return ErrorCode::StackOverflow;
  ++conditions.conditionLevel;
  conditions.conditionActive[conditions.conditionLevel] = condition;
  return ErrorCode::None;
}

ErrorCode elseDirective(Assembler& as, std::uint16_t) {
  as.values.clear();
  ConditionState& conditions = as.conditions;
  if (conditions.conditionLevel == 0)
    return ErrorCode::ElseOrEndifWithoutIf;
  // An else of a block nested in skipped text switches nothing. Every other else inverts
  // again, so a second else in the same block switches assembly back.
  if (conditions.skipDepth == 0)
    conditions.conditionActive[conditions.conditionLevel] =
        !conditions.conditionActive[conditions.conditionLevel];
  return ErrorCode::None;
}

ErrorCode endifDirective(Assembler& as, std::uint16_t) {
  as.values.clear();
  ConditionState& conditions = as.conditions;
  if (conditions.conditionLevel == 0)
    return ErrorCode::ElseOrEndifWithoutIf;
  // Blocks opened in skipped text are the innermost ones, so they close first.
  if (conditions.skipDepth > 0)
    --conditions.skipDepth;
  else
    --conditions.conditionLevel;
  return ErrorCode::None;
}

} // namespace zelk
