#include "frontend/direct_operand.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/actions.h"
#include "frontend/lexer.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace zelk {

// The commonest operands are evaluated without the automaton: expressions of numbers and names
// joined by two-operand operators, in up to three levels of parentheses, as an expression, as
// an instruction's operand after a "#" or before ",x", or as the items of a list; ",x" alone;
// and no operand at all. Their text is checked to the line end first, without an effect; only
// then are their tokens read and their actions run, in the order the automaton would read and
// reduce them. Of the tokens between the numbers and names nothing lasts, as the next token
// read replaces what they leave in the lexer. An operand that could fail after its first effect
// is left to the automaton, all but one whose name turns out to be malformed: a division is
// direct only by a number other than 0, and an operand is short enough that neither the value
// stack nor the automaton's states can overflow.

namespace {

constexpr int maxDirectSteps = 15;
constexpr int maxDirectParens = 3;

// A binary operator of a direct operand, how tightly it binds and how many characters it has;
// the code 0 marks an opening parenthesis, which no operator passes.
struct DirectOperator {
  std::int16_t code;
  std::int8_t precedence;
  std::int8_t length;
};

// One step of a direct operand: a number or name read, or an operator applied to the two
// values on top.
struct DirectStep {
  std::int16_t op; ///< the operator's token code, or 0 for the atom
  OperandAtom atom;
};

struct DirectOperand {
  bool immediate = false;           ///< "#" comes first
  bool openingParen = false;        ///< the expression starts with "("
  const char* x = nullptr;          ///< the x of ",x", or nullptr
  const char* lineEnd = nullptr;    ///< the line feed or comment after the operand
  int stepCount = 0;                ///< no steps: ",x" alone, or no operand
  DirectStep steps[maxDirectSteps]; ///< in the order the automaton takes them
};

} // namespace

static const char* skipBlanks(const char* pos) {
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  return pos;
}

static bool isLineEnd(const char* pos) { return *pos == '\n' || *pos == ';'; }

static constexpr DirectOperator noOperator = {0, 0, 0};

// An operator: its token, its level among the grammar's two-operand operators (1 binds the
// loosest, 10 the tightest) and its length.
constexpr DirectOperator binary(Token token, int precedence, int length = 1) {
  return {static_cast<std::int16_t>(tokenCode(token)), static_cast<std::int8_t>(precedence),
          static_cast<std::int8_t>(length)};
}

// The entry of a character that the next one makes part of a longer operator, or of another.
static constexpr DirectOperator pairStart = {0, 0, -1};

// The operators of one character, by that character. Those of two characters start with one of
// "|&!<>", where the next character decides.
constexpr std::array<DirectOperator, 256> makeDirectOperators() {
  std::array<DirectOperator, 256> operators{};
  for (const char c : {'|', '&', '!', '<', '>'})
    operators[static_cast<unsigned char>(c)] = pairStart;
  operators['^'] = binary(Token::Caret, 4);
  operators['='] = binary(Token::Equal, 6);
  operators['+'] = binary(Token::Plus, 9);
  operators['-'] = binary(Token::Minus, 9);
  operators['*'] = binary(Token::Star, 10);
  operators['/'] = binary(Token::Slash, 10);
  operators['%'] = binary(Token::Percent, 10);
  return operators;
}

constexpr std::array<DirectOperator, 256> directOperators = makeDirectOperators();

// The operator at pos that starts with one of "|&!<>", read as the lexer reads it: the longer
// form when its second character follows. "!" alone is a prefix.
[[gnu::noinline]] static DirectOperator pairedOperatorAt(const char* pos) {
  const char next = pos[1];
  switch (*pos) {
  case '|':
    return next == '|' ? binary(Token::LogicalOr, 1, 2) : binary(Token::Bar, 3);
  case '&':
    return next == '&' ? binary(Token::LogicalAnd, 2, 2) : binary(Token::Ampersand, 5);
  case '!':
    return next == '=' ? binary(Token::NotEqual, 6, 2) : noOperator;
  case '<':
    if (next == '=')
      return binary(Token::LessEqual, 7, 2);
    return next == '<' ? binary(Token::ShiftLeft, 8, 2) : binary(Token::Less, 7);
  case '>':
    if (next == '=')
      return binary(Token::GreaterEqual, 7, 2);
    return next == '>' ? binary(Token::ShiftRight, 8, 2) : binary(Token::Greater, 7);
  default:
    return noOperator;
  }
}

// The binary operator at pos that a direct operand may hold, or noOperator. After a number, a
// name or ")" the lexer reads "%" as the remainder and "*" as the product. The table's look-up
// is taken inline; the operators of two characters are the rare ones.
[[gnu::always_inline]] static inline DirectOperator directOperatorAt(const char* pos) {
  const DirectOperator op = directOperators[static_cast<unsigned char>(*pos)];
  return op.length < 0 ? pairedOperatorAt(pos) : op;
}

static bool dividesBy(std::int16_t op) {
  return op == tokenCode(Token::Slash) || op == tokenCode(Token::Percent);
}

// Finds the expression at cursor, its steps added to those of operand, ordered as the automaton
// reduces them: an operator is applied once the next operator binds no tighter, or at a ")" or
// the end. cursor is left after the expression and its blanks.
static bool findExpression(const Assembler& as, const char*& cursor, DirectOperand& operand) {
  // Kept in locals: the structure is written through a reference across calls.
  const char* pos = cursor;
  DirectStep* const steps = operand.steps;
  int stepCount = operand.stepCount;
  DirectOperator pending[maxDirectSteps];
  int pendingCount = 0;
  int parens = 0;
  bool divisor = false; // the next atom is the right operand of / or %
  for (;;) {
    pos = skipBlanks(pos);
    if (*pos == '(') {
      if (divisor || parens == maxDirectParens)
        return false;
      ++parens;
      pending[pendingCount++] = noOperator;
      ++pos;
      continue;
    }
    // The atom and the operators waiting for it must fit.
    if (stepCount + (pendingCount - parens) + 1 > maxDirectSteps)
      return false;
    DirectStep& step = steps[stepCount];
    if (!findOperandAtom(as, pos, step.atom))
      return false;
    if (divisor && (step.atom.isName || step.atom.number == 0))
      return false;
    step.op = 0;
    ++stepCount;
    pos = skipBlanks(step.atom.end);
    for (; *pos == ')' && parens > 0; pos = skipBlanks(pos + 1)) {
      while (pending[pendingCount - 1].code != 0)
        steps[stepCount++].op = pending[--pendingCount].code;
      --pendingCount;
      --parens;
    }
    const DirectOperator op = directOperatorAt(pos);
    if (op.code == 0)
      break;
    while (pendingCount > 0 && pending[pendingCount - 1].precedence >= op.precedence)
      steps[stepCount++].op = pending[--pendingCount].code;
    pending[pendingCount++] = op;
    divisor = dividesBy(op.code);
    pos += op.length;
  }
  if (parens != 0)
    return false;
  while (pendingCount > 0)
    steps[stepCount++].op = pending[--pendingCount].code;
  operand.stepCount = stepCount;
  cursor = pos;
  return true;
}

// The commonest expressions at cursor, a number or a name or two of them joined by an
// operator, found without the general search; false leaves the rest to it.
static bool findShortExpression(const Assembler& as, const char*& cursor, DirectOperand& operand) {
  if (operand.stepCount + 3 > maxDirectSteps)
    return false;
  DirectStep* const steps = operand.steps + operand.stepCount;
  if (!findOperandAtom(as, cursor, steps[0].atom))
    return false;
  steps[0].op = 0;
  const char* pos = skipBlanks(steps[0].atom.end);
  int stepCount = 1;
  if (const DirectOperator op = directOperatorAt(pos); op.code != 0) {
    if (!findOperandAtom(as, pos + op.length, steps[1].atom))
      return false;
    if (dividesBy(op.code) && (steps[1].atom.isName || steps[1].atom.number == 0))
      return false;
    steps[1].op = 0;
    steps[2].op = op.code;
    stepCount = 3;
    pos = skipBlanks(steps[1].atom.end);
  }
  if (!isLineEnd(pos) && *pos != ',')
    return false;
  operand.stepCount += stepCount;
  cursor = pos;
  return true;
}

// Finds the expression at cursor, its steps added to those of operand.
static bool findAnyExpression(const Assembler& as, const char*& cursor, DirectOperand& operand) {
  return findShortExpression(as, cursor, operand) || findExpression(as, cursor, operand);
}

// Whether the operand of an expression or an instruction (kind) at scanPos is a direct
// operand, which is then described.
static bool findDirectAddress(const Assembler& as, Token kind, DirectOperand& operand) {
  const char* pos = skipBlanks(as.lexer.scanPos);
  if (kind == Token::KindImmOrAddr && *pos == '#') {
    operand.immediate = true;
    pos = skipBlanks(pos + 1);
  }
  const bool indexable = kind != Token::KindExpression && !operand.immediate;
  if (!indexable || *pos != ',') {
    operand.openingParen = *pos == '(';
    if (!findAnyExpression(as, pos, operand))
      return false;
  }
  if (indexable && *pos == ',') {
    const char* x = skipBlanks(pos + 1);
    if (!indexRegisterAt(as, x))
      return false;
    operand.x = x;
    pos = skipBlanks(x + 1);
  }
  operand.lineEnd = pos;
  return isLineEnd(pos);
}

// Whether the operand at scanPos is a direct list of expressions, which is then described.
// Strings are left to the automaton.
static bool findDirectList(const Assembler& as, DirectOperand& operand) {
  const char* pos = as.lexer.scanPos;
  while (findAnyExpression(as, pos, operand)) {
    if (*pos != ',') {
      operand.lineEnd = pos;
      return isLineEnd(pos);
    }
    ++pos;
  }
  return false;
}

// Reads an atom as the automaton does; false when its token ends the parse: a malformed token
// is reported as such, a failed push has been reported by the lexer.
static bool readAtom(Assembler& as, const OperandAtom& atom) {
  const Token token = readOperandAtom(as, atom);
  if (token == Token::Number)
    return true;
  if (token != Token::Reported)
    reportError(as, ErrorCode::InvalidFormat);
  return false;
}

// Reads and evaluates the steps of operand, then its line end. An address without "#" (force)
// has an empty force prefix, reduced on the expression's first token.
[[gnu::always_inline]] static inline bool
readDirectOperand(Assembler& as, const DirectOperand& operand, bool force) {
  [[maybe_unused]] const bool taken = takePendingKind(as.lexer);
  assert(taken && "the operand kind is pending");
  if (force && operand.openingParen)
    setForcePrefix(as.operand, ForcePrefix::None);
  for (int i = 0; i < operand.stepCount; ++i) {
    const DirectStep& step = operand.steps[i];
    if (step.op != 0) {
      // Cannot fail: two values are popped and one pushed, and no divisor is 0.
      (void)applyOperator(as, step.op);
      continue;
    }
    if (!readAtom(as, step.atom))
      return false;
    if (force && !operand.openingParen && i == 0)
      setForcePrefix(as.operand, ForcePrefix::None);
  }
  if (operand.x != nullptr)
    readIndexRegisterAt(as, operand.x);
  readOperandLineEnd(as.lexer, operand.lineEnd);
  return true;
}

// The commonest operands of expressions and instructions (kind): a number or a name, or two
// joined by an operator, after "#" or before ",x", read straight, without a list of steps.
// Nothing when the operand has another shape.
[[gnu::always_inline]] static inline std::optional<bool> parseShortAddress(Assembler& as,
                                                                           Token kind) {
  const char* pos = skipBlanks(as.lexer.scanPos);
  const bool immediate = kind == Token::KindImmOrAddr && *pos == '#';
  OperandAtom left;
  if (!findOperandAtom(as, immediate ? pos + 1 : pos, left))
    return std::nullopt;
  pos = skipBlanks(left.end);
  const DirectOperator op = directOperatorAt(pos);
  OperandAtom right;
  if (op.code != 0) {
    if (!findOperandAtom(as, pos + op.length, right) ||
        (dividesBy(op.code) && (right.isName || right.number == 0)))
      return std::nullopt;
    pos = skipBlanks(right.end);
  }
  const bool force = kind != Token::KindExpression && !immediate;
  const char* x = nullptr;
  if (force && *pos == ',') {
    x = skipBlanks(pos + 1);
    if (!indexRegisterAt(as, x))
      return std::nullopt;
    pos = skipBlanks(x + 1);
  }
  if (!isLineEnd(pos))
    return std::nullopt;

  [[maybe_unused]] const bool taken = takePendingKind(as.lexer);
  assert(taken && "the operand kind is pending");
  if (!readAtom(as, left))
    return false;
  if (force)
    setForcePrefix(as.operand, ForcePrefix::None);
  if (op.code != 0) {
    if (!readAtom(as, right))
      return false;
    // Cannot fail: two values are popped and one pushed, and no divisor is 0.
    (void)applyOperator(as, op.code);
  }
  if (x != nullptr)
    readIndexRegisterAt(as, x);
  readOperandLineEnd(as.lexer, pos);
  OperandForm form = OperandForm::Plain;
  if (immediate)
    form = OperandForm::Immediate;
  else if (x != nullptr)
    form = OperandForm::IndexedWithOffset;
  setOperandForm(as.operand, form);
  return true;
}

// The direct operand of an expression or an instruction (kind), with its form.
static std::optional<bool> parseDirectAddress(Assembler& as, Token kind) {
  DirectOperand operand;
  if (!findDirectAddress(as, kind, operand))
    return std::nullopt;
  const bool force = kind != Token::KindExpression && !operand.immediate && operand.stepCount > 0;
  if (!readDirectOperand(as, operand, force))
    return false;
  OperandForm form = OperandForm::Plain;
  if (operand.immediate)
    form = OperandForm::Immediate;
  else if (operand.stepCount == 0)
    form = OperandForm::Indexed;
  else if (operand.x != nullptr)
    form = OperandForm::IndexedWithOffset;
  setOperandForm(as.operand, form);
  return true;
}

// A direct list of expressions, which records no form.
static std::optional<bool> parseDirectList(Assembler& as) {
  DirectOperand operand;
  if (!findDirectList(as, operand))
    return std::nullopt;
  return readDirectOperand(as, operand, false);
}

// No operand at all: only the line end, which records no form.
static std::optional<bool> parseDirectBlank(Assembler& as) {
  DirectOperand operand;
  operand.lineEnd = skipBlanks(as.lexer.scanPos);
  if (!isLineEnd(operand.lineEnd))
    return std::nullopt;
  return readDirectOperand(as, operand, false);
}

// The result of a direct parse, counted for path when it was one.
static std::optional<bool> counted(Assembler& as, OperandPath path, std::optional<bool> result) {
  if (result)
    as.paths.count(path);
  return result;
}

std::optional<bool> parseDirectOperand(Assembler& as) {
  // Each atom leaves at most one value on the stack. The classic layout's comment field ends an
  // operand at blanks that this path passes over, so it leaves such operands to the automaton.
  if (!as.paths.shortcuts() || as.lexer.structMode ||
      as.values.size() > ValueStack::capacity - maxDirectSteps ||
      as.options.dialect.hasCommentField())
    return std::nullopt;
  const Token kind = as.lexer.pendingToken;
  // Each kind of address has the short path compiled for it alone.
  switch (kind) {
  case Token::KindExpression:
    if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindExpression))
      return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindImmOrAddr:
    if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindImmOrAddr))
      return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindAddress:
    if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindAddress))
      return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindByteList:
  case Token::KindWordList:
    return counted(as, OperandPath::Direct, parseDirectList(as));
  case Token::KindBlank:
    return counted(as, OperandPath::Direct, parseDirectBlank(as));
  default:
    return std::nullopt;
  }
}

} // namespace zelk
