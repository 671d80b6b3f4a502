#include "frontend/direct_operand.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/actions.h"
#include "frontend/grammar.h"
#include "frontend/lexer.h"
#include "frontend/lexical_rules.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace zelk {

// The direct operand path, the one shortcut past the operand automaton.
//
// Takes: operands of the kinds "<expression>", "<immoraddr>" and "<address>" that are an
// expression, "#" and an expression, an expression and ",x", or ",x" alone; operands of the
// kinds "<bytelist>" and "<wordlist>" that are lists of expressions; and "<blank>" operands,
// which are nothing. An expression here is numbers (decimal and $ hexadecimal) and names joined
// by two-operand operators, in up to three levels of parentheses; strings, prefixes, hi and lo,
// "*" and "$" as the location, and other radixes are left to the automaton. The whole operand,
// to its line end, is checked first without an effect, and so is everything that could fail
// after the first effect: a division is direct only by a number other than 0, and an operand
// is short enough that neither the value stack nor the automaton's states can overflow. Only a
// name that turns out to be malformed (a macro's name in pass 2) fails, with the error the
// automaton reports for it.
//
// Ends in: exactly the state the automaton leaves for the same operand, in the lexer, the value
// stack, the operand's form and force prefix, the symbol table and the messages. Its tokens are
// read and its actions run in the order the automaton reads and reduces them, the operators by
// the grammar's own precedence (derived below from its rules). Of the tokens between the numbers
// and names nothing lasts, as the next token read replaces what they leave in the lexer; the
// numbers, names, the index register and the line end are read through the lexer's own
// operations.
//
// The gate: parseDirectOperand, which parseOperand asks first; nothing changes when it declines.

namespace {

constexpr int maxDirectSteps = 15;
constexpr int maxDirectParens = 3;

// The levels of an expression, from the grammar's rules: the chain of nonterminals that expr
// reaches by rules of one nonterminal without an action (expr, or_expr, and_expr, ... mul_expr,
// unary_expr, primary). A two-operand operator belongs to the level whose rule applies it,
// level -> level op next; the first level binds the loosest.
constexpr int unitSuccessor(int nonterminal) {
  for (const GrammarRule& rule : grammar::rules) {
    if (static_cast<int>(rule.lhs) == nonterminal && rule.length() == 1 &&
        rule.action == Action::None && rule.rhs[0].code >= terminalCount)
      return rule.rhs[0].code;
  }
  return -1;
}

struct Precedences {
  std::int8_t of[terminalCount] = {}; ///< by token code; 0 for no two-operand operator
  bool leftRecursive = true;          ///< every such rule is level -> level op next
  int operators = 0;
};

constexpr Precedences makePrecedences() {
  Precedences precedences;
  int level = 0;
  for (int nonterminal = unitSuccessor(static_cast<int>(Nonterminal::Expr)); nonterminal >= 0;
       nonterminal = unitSuccessor(nonterminal)) {
    ++level;
    const int next = unitSuccessor(nonterminal);
    for (const GrammarRule& rule : grammar::rules) {
      if (static_cast<int>(rule.lhs) != nonterminal || rule.action != Action::ApplyOperator)
        continue;
      const int op = rule.rhs[1].code;
      precedences.leftRecursive = precedences.leftRecursive && rule.length() == 3 &&
                                  rule.rhs[0].code == nonterminal && rule.rhs[2].code == next &&
                                  rule.argument == op && op >= 0 && op < terminalCount;
      precedences.of[op] = static_cast<std::int8_t>(level);
      ++precedences.operators;
    }
  }
  return precedences;
}

constexpr Precedences precedences = makePrecedences();

constexpr int applyOperatorRules() {
  int count = 0;
  for (const GrammarRule& rule : grammar::rules)
    count += rule.action == Action::ApplyOperator ? 1 : 0;
  return count;
}

// Every two-operand operator of the grammar has its level, and all are left-associative, as the
// order in which the direct path applies them assumes.
static_assert(precedences.leftRecursive);
static_assert(precedences.operators == applyOperatorRules());
static_assert(precedences.of[tokenCode(Token::Star)] > precedences.of[tokenCode(Token::Plus)] &&
              precedences.of[tokenCode(Token::Plus)] > precedences.of[tokenCode(Token::LogicalOr)]);

// A binary operator of a direct operand, how tightly it binds and how many characters it has;
// the code 0 marks an opening parenthesis, which no operator passes.
struct DirectOperator {
  std::int16_t code;
  std::int8_t precedence;
  std::int8_t length;
};

constexpr DirectOperator noOperator = {0, 0, 0};

// The entry of a character that the next one makes part of a longer operator, or of another.
constexpr DirectOperator pairStart = {0, 0, -1};

// The two-operand operator spelt at pos as the lexer reads it, or noOperator. After a number, a
// name or ")" the lexer reads "%" as the remainder and "*" as the product, as operatorAt does.
constexpr DirectOperator spelledOperator(const char* pos) {
  const OperatorSpelling spelling = operatorAt(pos);
  const int code = tokenCode(spelling.token);
  if (code < 0 || code >= terminalCount || precedences.of[code] == 0)
    return noOperator;
  return {static_cast<std::int16_t>(code), precedences.of[code],
          static_cast<std::int8_t>(spelling.length)};
}

// The operators by their first character: those whose reading depends on the next character
// are marked pairStart.
constexpr std::array<DirectOperator, 256> makeDirectOperators() {
  std::array<DirectOperator, 256> operators{};
  for (int c = 1; c < 256; ++c) {
    if (classOf(static_cast<char>(c)) != CharClass::Operator)
      continue;
    const char alone[] = {static_cast<char>(c), ' ', '\0'};
    operators[static_cast<std::size_t>(c)] = spelledOperator(alone);
    for (int next = 1; next < 256; ++next) {
      const char pair[] = {static_cast<char>(c), static_cast<char>(next), '\0'};
      if (operatorAt(pair).length != operatorAt(alone).length)
        operators[static_cast<std::size_t>(c)] = pairStart;
    }
  }
  return operators;
}

constexpr std::array<DirectOperator, 256> directOperators = makeDirectOperators();

// A number or a name that the next token of an operand is, found without reading it.
struct OperandAtom {
  const char* start;    ///< its first character
  const char* end;      ///< the character after it
  bool isName;          ///< a name, to be resolved when read; else a number
  std::uint32_t number; ///< a number's value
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

// The operator at pos whose reading depends on its next character. Kept out of line: the
// operators of two characters are the rare ones.
[[gnu::noinline]] static DirectOperator pairedOperatorAt(const char* pos) {
  return spelledOperator(pos);
}

// The binary operator at pos that a direct operand may hold, or noOperator. The table's look-up
// is taken inline.
[[gnu::always_inline]] static inline DirectOperator directOperatorAt(const char* pos) {
  const DirectOperator op = directOperators[static_cast<unsigned char>(*pos)];
  return op.length < 0 ? pairedOperatorAt(pos) : op;
}

static const char* skipBlanks(const char* pos) {
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  return pos;
}

static bool isLineEnd(const char* pos) { return *pos == '\n' || *pos == ';'; }

// Whether the name of length characters at start is a keyword in an operand (hi, lo, x).
static bool isOperandKeyword(const Assembler& as, const char* start, int length) {
  return length <= longestExpressionKeyword &&
         keywordOf(as.options.opcodeCompare, loadNameWord(start, static_cast<std::size_t>(length)),
                   length, false);
}

// Finds the token at pos (after blanks) when it is a decimal or $ hexadecimal number, or a
// name that is no keyword, and not in column one; changes nothing.
static bool findOperandAtom(const Assembler& as, const char* pos, OperandAtom& atom) {
  pos = skipBlanks(pos);
  atom.start = pos;
  switch (classOf(*pos)) {
  case CharClass::Name: {
    const int length = identifierLength(pos);
    // A longer name is cut into two tokens; a name in column one is no reference.
    if (length == maxIdentifierLength && isNameChar(pos[length]))
      return false;
    if (pos == as.input.lineBuffer || isOperandKeyword(as, pos, length))
      return false;
    atom.isName = true;
    atom.end = pos + length;
    return true;
  }
  case CharClass::Digit: {
    atom.number = readDigits(pos, 10, atom.end);
    // Radix prefixes and radix# numbers are left to the general scan.
    const char next = *atom.end;
    atom.isName = false;
    return next != 'x' && next != 'b' && next != '#';
  }
  case CharClass::Dollar:
    if (digitValue(pos[1]) >= 16)
      return false;
    atom.number = readDigits(pos + 1, 16, atom.end);
    atom.isName = false;
    return true;
  default:
    return false;
  }
}

// Reads atom as nextToken would read it as the next token: pushes its value, a name resolved,
// and returns the token. The tokens between the last one read and atom, which findOperandAtom
// found, are passed over: the atom's reading replaces all they would leave in the lexer. The
// stack has room for every value of a direct operand (the gate sees to it), so a number's push
// cannot fail.
static Token readOperandAtom(Assembler& as, const OperandAtom& atom) {
  if (atom.isName)
    return readOperandName(as, atom.start, static_cast<int>(atom.end - atom.start));
  [[maybe_unused]] const ErrorCode pushed =
      as.values.pushNumber(static_cast<std::int32_t>(atom.number));
  assert(pushed == ErrorCode::None && "the gate leaves room for every value");
  return as.lexer.finishToken(Token::Number, atom.start, atom.end);
}

// Whether the text at pos is the keyword x, the index register.
static bool indexRegisterAt(const Assembler& as, const char* pos) {
  return (*pos == 'x' || *pos == 'X') && !isNameChar(pos[1]) &&
         keywordOf(as.options.opcodeCompare, loadNameWord(pos, 1), 1, false) == Token::X;
}

// Reads the keyword x at pos, which indexRegisterAt found.
static void readIndexRegisterAt(Assembler& as, const char* pos) {
  (void)takeIdentifier(as, pos, 1, Token::X);
}

// Reads both tokens of the line end at pos, a line feed or a comment that follows the last token
// read (blanks between): the line is used up, and the line state is Reading again.
static void readOperandLineEnd(LexerState& lexer, const char* pos) {
  lexer.finishLineEnd(pos);
  lexer.finishSecondLineEnd();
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
  [[maybe_unused]] const Token taken = as.lexer.takePending();
  assert(taken != Token::Error && taken != Token::KindStruct && "the operand kind is pending");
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

  [[maybe_unused]] const Token taken = as.lexer.takePending();
  assert(taken != Token::Error && taken != Token::KindStruct && "the operand kind is pending");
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
