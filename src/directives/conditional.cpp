#include "directives/conditional.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "frontend/lexer.h"
#include "source/local_labels.h"

namespace zelk {

// A forward reference is false: in a conditional its name counts as 0 until it is defined.
static bool conditionHolds(const Value& value) {
  return value.kind == ValueKind::Number && value.number != 0;
}

// A block keeps in pass 2 the outcome pass 1 gave it: a condition sees the names defined before
// it in both passes, so that a guard such as "if !NAME" before "NAME equ 1" holds, and pass 2
// assembles the text pass 1 did.
static bool keptOutcome(Assembler& as, bool condition) {
  ConditionState& conditions = as.conditions;
  const std::size_t block = conditions.blocksOpened++;
  if (as.run.pass == 1) {
    conditions.keptOutcomes.push_back(condition);
    return condition;
  }
  if (block >= conditions.keptOutcomes.size())
    return condition;
  const bool kept = conditions.keptOutcomes[block];
  // Pass 2 knows every name: an outcome of its own that differs comes from a name defined
  // further down, which the condition cannot see yet.
  if (kept != condition)
    reportWarning(as, Warning::LaterName,
                  "Condition names what is defined further down, which counts as 0 here");
  return kept;
}

// Opens a block whose text is assembled when condition holds.
static ErrorCode openBlock(Assembler& as, bool condition) {
  ConditionState& conditions = as.conditions;
  if (conditions.conditionLevel < ConditionState::maxLevel || conditions.skipDepth > 0 ||
      !conditions.isAssembling())
    noteOpenIf(as);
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
  const bool assembled = keptOutcome(as, condition);
  conditions.conditionActive[conditions.conditionLevel] = assembled;
  conditions.branchTaken[conditions.conditionLevel] = assembled;
  conditions.chained[conditions.conditionLevel] = false;
  return ErrorCode::None;
}

ErrorCode ifDirective(Assembler& as, std::uint16_t) {
  // The operand is evaluated even in skipped text, so it is always taken off the stack.
  bool condition = conditionHolds(as.values.pop());
  as.values.clear();
  return openBlock(as, condition);
}

ErrorCode ifdefDirective(Assembler& as, std::uint16_t whenDefined) {
  if (nextToken(as, true) != Token::Identifier)
    return ErrorCode::SyntaxError;
  std::string_view name(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength));
  char buffer[maxLocalLabelName + 1];
  // A local label is asked for by its full name; one too long for it is defined nowhere.
  if (isLocalLabel(as.localScope.enabled(), name))
    name = localLabelName(as, name, buffer);
  const Symbol* symbol = name.empty() ? nullptr : as.symbols.find(name);
  // A name only referred to so far is not defined.
  const bool defined = symbol != nullptr && symbol->kind != SymbolKind::Undefined;
  // What follows the name is a comment.
  as.lexer.dropRestOfLine();
  return openBlock(as, defined == (whenDefined != 0));
}

ErrorCode ifBlankDirective(Assembler& as, std::uint16_t whenBlank) {
  const char* pos = as.lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  // The text ends at the line end or at a comment.
  const bool blank = *pos == '\n' || *pos == '\0' || *pos == ';';
  as.lexer.dropRestOfLine();
  return openBlock(as, blank == (whenBlank != 0));
}

ErrorCode elseifDirective(Assembler& as, std::uint16_t) {
  // The operand is evaluated even in skipped text, as that of if is.
  bool condition = conditionHolds(as.values.pop());
  as.values.clear();
  ConditionState& conditions = as.conditions;
  if (conditions.conditionLevel == 0)
    return ErrorCode::ElseOrEndifWithoutIf;
  if (conditions.skipDepth > 0)
    return ErrorCode::None;
  const std::size_t level = conditions.conditionLevel;
  conditions.chained[level] = true;
  if (conditions.branchTaken[level]) {
    conditions.conditionActive[level] = false;
    return ErrorCode::None;
  }
  const bool assembled = keptOutcome(as, condition);
  conditions.conditionActive[level] = assembled;
  conditions.branchTaken[level] = assembled;
  return ErrorCode::None;
}

ErrorCode elseDirective(Assembler& as, std::uint16_t) {
  as.values.clear();
  ConditionState& conditions = as.conditions;
  if (conditions.conditionLevel == 0)
    return ErrorCode::ElseOrEndifWithoutIf;
  // An else of a block nested in skipped text switches nothing.
  if (conditions.skipDepth != 0)
    return ErrorCode::None;
  const std::size_t level = conditions.conditionLevel;
  // After an elseif, else assembles only when no branch before it did.
  if (conditions.chained[level]) {
    conditions.conditionActive[level] = !conditions.branchTaken[level];
    conditions.branchTaken[level] = true;
    return ErrorCode::None;
  }
  // Every other else inverts again, so a second else in the same block switches assembly back.
  conditions.conditionActive[level] = !conditions.conditionActive[level];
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
  closeIf(as);
  return ErrorCode::None;
}

} // namespace zelk
