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
#include <cstring>
#include <optional>

namespace zelk {

// The direct operand path, the one shortcut past the operand automaton.
//
// Takes: operands of the kinds "<expression>", "<immoraddr>" and "<address>" that are an
// expression, "#" and an expression, an expression and ",x", or ",x" alone; operands of the
// kinds "<bytelist>" and "<wordlist>" that are lists of expressions, a byte list's items also
// strings where each is a whole item; and "<blank>" operands, which are nothing. An expression
// here is what the grammar makes of numbers (in every radix, and the classic layout's character
// constants), names, the location ("*" and "$"), the two-operand operators, the prefixes (-, +,
// ~, ! and, where an expression begins, hi and lo) and up to three levels of parentheses;
// strings of 0, 1, 2 or 4 characters without escapes as values; other strings within
// expressions, the force prefixes "<" and ">" and everything else are left to the automaton. In the
// classic layout blanks after a complete operand begin its comment field, as the layout's operand
// reader has it. The whole operand, to its line end, is checked first without an effect, and so is
// everything that could fail after the first effect: a division is direct only by a number other
// than 0, and an operand is short enough that neither the value stack nor the automaton's states
// can overflow. Only a name that turns out to be malformed (a macro's name in pass 2) fails, with
// the error the automaton reports for it.
//
// Ends in: exactly the state the automaton leaves for the same operand, in the lexer, the value
// stack, the operand's form and force prefix, the symbol table and the messages. Its tokens are
// read and its actions run in the order the automaton reads and reduces them, the operators and
// prefixes by the grammar's own rules (derived below from them). Of the tokens between the
// values nothing lasts, as the next token read replaces what they leave in the lexer; the
// numbers, names, strings, keywords, the location, the index register and the line end are read
// through the lexer's own operations.
//
// The gate: parseDirectOperand, which parseOperand asks first; nothing changes when it declines.

namespace {

constexpr int maxDirectSteps = 24;
constexpr int maxDirectParens = 3;
// Each waiting operator, prefix or parenthesis holds at most two of the automaton's states, and
// an operand's kind, force, list and atom a few more: well below its 50.
constexpr int maxPending = 16;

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

// What a prefix takes after it: the primary alone (a value or a parenthesis), any unary
// expression (so further prefixes), or the rest of the expression (hi and lo).
enum class PrefixScope : std::uint8_t { None, Primary, Unary, Expression };

// The rules of a direct operand, by token code: each two-operand operator's level, and each
// prefix's scope and whether it has an action.
struct DirectRules {
  std::int8_t precedence[terminalCount] = {}; ///< 0 for no two-operand operator
  PrefixScope prefix[terminalCount] = {};     ///< None for no prefix
  bool prefixActs[terminalCount] = {};        ///< the prefix changes its value
  bool leftRecursive = true;                  ///< every operator rule is level -> level op next
  /// The operators bind at the dialect's levels of their own (ownLevel), not the grammar's.
  bool ownLevels = false;
  bool prefixesKnown = true; ///< every prefix rule has a shape taken here
  int operators = 0;
};

constexpr int level(Nonterminal nonterminal) { return static_cast<int>(nonterminal); }

constexpr void addPrefixRule(DirectRules& rules, const GrammarRule& rule) {
  const int op = rule.rhs[0].code;
  const int operand = rule.rhs[1].code;
  PrefixScope scope = PrefixScope::None;
  if (operand == level(Nonterminal::Primary))
    scope = PrefixScope::Primary;
  else if (operand == level(Nonterminal::UnaryExpr))
    scope = PrefixScope::Unary;
  else if (operand == unitSuccessor(level(Nonterminal::Expr)))
    scope = PrefixScope::Expression;
  const bool acts = rule.action == Action::ApplyPrefix;
  rules.prefixesKnown = rules.prefixesKnown && scope != PrefixScope::None && op >= 0 &&
                        op < terminalCount && (!acts || rule.argument == op) &&
                        (acts || rule.action == Action::None);
  if (op >= 0 && op < terminalCount) {
    rules.prefix[op] = scope;
    rules.prefixActs[op] = acts;
  }
}

constexpr DirectRules makeDirectRules() {
  DirectRules rules;
  int depth = 0;
  for (int nonterminal = unitSuccessor(level(Nonterminal::Expr)); nonterminal >= 0;
       nonterminal = unitSuccessor(nonterminal)) {
    ++depth;
    const int next = unitSuccessor(nonterminal);
    for (const GrammarRule& rule : grammar::rules) {
      if (static_cast<int>(rule.lhs) != nonterminal || rule.action != Action::ApplyOperator)
        continue;
      const int op = rule.rhs[1].code;
      rules.leftRecursive = rules.leftRecursive && rule.length() == 3 &&
                            rule.rhs[0].code == nonterminal && rule.rhs[2].code == next &&
                            rule.argument == op && op >= 0 && op < terminalCount;
      rules.precedence[op] = static_cast<std::int8_t>(depth);
      ++rules.operators;
    }
  }
  // The prefixes: rules of expr and of unary_expr that are a terminal and one nonterminal.
  for (const GrammarRule& rule : grammar::rules) {
    const bool ofExpr = rule.lhs == Nonterminal::Expr || rule.lhs == Nonterminal::UnaryExpr;
    if (ofExpr && rule.length() == 2 && rule.rhs[0].code < terminalCount)
      addPrefixRule(rules, rule);
  }
  return rules;
}

constexpr DirectRules defaultRules = makeDirectRules();

constexpr int applyOperatorRules() {
  int count = 0;
  for (const GrammarRule& rule : grammar::rules)
    count += rule.action == Action::ApplyOperator ? 1 : 0;
  return count;
}

constexpr int prefixCode(Token token) { return tokenCode(token); }

// Every two-operand operator of the grammar has its level, and all are left-associative, as the
// order in which the direct path applies them assumes; every prefix has a scope it handles.
static_assert(defaultRules.leftRecursive && defaultRules.prefixesKnown);
static_assert(defaultRules.operators == applyOperatorRules());
static_assert(defaultRules.precedence[tokenCode(Token::Star)] >
                  defaultRules.precedence[tokenCode(Token::Plus)] &&
              defaultRules.precedence[tokenCode(Token::Plus)] >
                  defaultRules.precedence[tokenCode(Token::LogicalOr)]);
static_assert(defaultRules.prefix[prefixCode(Token::Minus)] == PrefixScope::Primary &&
              defaultRules.prefix[prefixCode(Token::Tilde)] == PrefixScope::Unary &&
              defaultRules.prefix[prefixCode(Token::Hi)] == PrefixScope::Expression &&
              !defaultRules.prefixActs[prefixCode(Token::Plus)]);

// The rules of a dialect whose operators each bind at a level of their own: the automaton's hooks
// evaluate its expressions by those levels (frontend/parser.h), and so does the direct path, by
// the same ownLevel; a prefix of ZELK's own that those hooks read otherwise (!) is left to them.
constexpr DirectRules makeOwnLevelRules() {
  DirectRules rules = defaultRules;
  rules.ownLevels = true;
  rules.prefix[prefixCode(Token::Not)] = PrefixScope::None;
  return rules;
}

constexpr DirectRules ownLevelRules = makeOwnLevelRules();

// The rules a run's dialect gives its direct operands: the grammar's, or its own levels.
const DirectRules& directRules(const Dialect& dialect) {
  return dialect.operatorsOwnLevels ? ownLevelRules : defaultRules;
}

// A binary operator of a direct operand, how tightly it binds and how many characters it has;
// the code 0 marks no operator.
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
constexpr DirectOperator spelledOperator(const DirectRules& rules, const char* pos) {
  const OperatorSpelling spelling = operatorAt(pos);
  const int code = tokenCode(spelling.token);
  if (code < 0 || code >= terminalCount || rules.precedence[code] == 0)
    return noOperator;
  return {static_cast<std::int16_t>(code), rules.precedence[code],
          static_cast<std::int8_t>(spelling.length)};
}

// The operators by their first character: those whose reading depends on the next character
// are marked pairStart.
constexpr std::array<DirectOperator, 256> makeDirectOperators(const DirectRules& rules) {
  std::array<DirectOperator, 256> operators{};
  for (int c = 1; c < 256; ++c) {
    if (classOf(static_cast<char>(c)) != CharClass::Operator)
      continue;
    const char alone[] = {static_cast<char>(c), ' ', '\0'};
    operators[static_cast<std::size_t>(c)] = spelledOperator(rules, alone);
    for (int next = 1; next < 256; ++next) {
      const char pair[] = {static_cast<char>(c), static_cast<char>(next), '\0'};
      if (operatorAt(pair).length != operatorAt(alone).length)
        operators[static_cast<std::size_t>(c)] = pairStart;
    }
  }
  return operators;
}

constexpr std::array<DirectOperator, 256> directOperators = makeDirectOperators(defaultRules);

// For a character marked pairStart, the operator it spells alone and those it spells with each
// of the (at most two) characters that make it longer.
struct OperatorPairs {
  DirectOperator alone;
  char second[2];
  DirectOperator paired[2];
  int count;
};

constexpr std::array<OperatorPairs, 256> makeOperatorPairs(const DirectRules& rules) {
  std::array<OperatorPairs, 256> pairs{};
  for (int c = 1; c < 256; ++c) {
    if (directOperators[static_cast<std::size_t>(c)].length >= 0)
      continue;
    OperatorPairs& entry = pairs[static_cast<std::size_t>(c)];
    const char alone[] = {static_cast<char>(c), ' ', '\0'};
    entry.alone = spelledOperator(rules, alone);
    for (int next = 1; next < 256; ++next) {
      const char pair[] = {static_cast<char>(c), static_cast<char>(next), '\0'};
      if (operatorAt(pair).length == operatorAt(alone).length)
        continue;
      if (entry.count == 2 || operatorAt(pair).length != 2)
        entry.count = 3; // a shape the look-up below cannot hold
      else {
        entry.second[entry.count] = static_cast<char>(next);
        entry.paired[entry.count++] = spelledOperator(rules, pair);
      }
    }
  }
  return pairs;
}

constexpr std::array<OperatorPairs, 256> operatorPairs = makeOperatorPairs(defaultRules);

constexpr bool pairsHeld() {
  for (const OperatorPairs& entry : operatorPairs) {
    if (entry.count > 2)
      return false;
  }
  return true;
}
static_assert(pairsHeld(), "every longer operator is two characters, at most two per first one");

// What the next token of an operand is, found without reading it.
enum class AtomKind : std::uint8_t {
  Number,   ///< a number, its value known
  Name,     ///< a name, to be resolved when read
  Location, ///< "*" or "$" standing for the location counter
  String,   ///< a string standing for the number of its bytes
  Keyword,  ///< hi or lo, a prefix of the expression that follows
};

struct OperandAtom {
  const char* start;    ///< its first character
  const char* end;      ///< the character after it
  AtomKind kind;        ///<
  Token token;          ///< a location's or keyword's token
  std::uint32_t number; ///< a number's value
};

// What one step of a direct operand does, in the order the automaton takes them.
enum class StepKind : std::uint8_t {
  Read,     ///< a value's token read: its value pushed
  String,   ///< a string read, a whole item of a byte list: its text pushed
  Keyword,  ///< hi or lo read
  Operator, ///< a two-operand operator applied to the two values on top
  Prefix,   ///< a prefix applied to the value on top
};

struct DirectStep {
  StepKind kind;
  std::int16_t op; ///< the operator's or prefix's token code
  OperandAtom atom;
};

struct DirectOperand {
  bool immediate = false;           ///< "#" comes first
  bool leadingAtom = false;         ///< the expression's first token has a value
  bool commentField = false;        ///< blanks after a complete operand begin a comment
  const char* x = nullptr;          ///< the x of ",x", or nullptr
  const char* lineEnd = nullptr;    ///< where the line end is read
  int stepCount = 0;                ///< no steps: ",x" alone, or no operand
  DirectStep steps[maxDirectSteps]; ///< in the order the automaton takes them
};

// The level of a prefix of one value, which binds tighter than every two-operand operator.
constexpr std::int8_t unaryPrecedence = 127;

// An operator, prefix or parenthesis waiting for its right side.
struct Pending {
  std::int16_t code;      ///< token code; 0 for a parenthesis
  std::int8_t precedence; ///< an operator's level, unaryPrecedence, or 0 for hi, lo and "("
  StepKind kind;          ///< Operator or Prefix; Read for a parenthesis
};

} // namespace

// The binary operator at pos that a direct operand may hold, or noOperator: one look-up by its
// first character, and for those that begin a longer operator one of the next.
[[gnu::always_inline]] static inline DirectOperator directOperatorAt(const char* pos) {
  const DirectOperator op = directOperators[static_cast<unsigned char>(*pos)];
  if (op.length >= 0)
    return op;
  const OperatorPairs& pairs = operatorPairs[static_cast<unsigned char>(*pos)];
  if (pos[1] == pairs.second[0])
    return pairs.paired[0];
  if (pairs.count == 2 && pos[1] == pairs.second[1])
    return pairs.paired[1];
  return pairs.alone;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

static const char* skipBlanks(const char* pos) {
  while (isBlank(*pos))
    ++pos;
  return pos;
}

static bool isLineEnd(const char* pos) { return *pos == '\n' || *pos == ';'; }

// The keyword (hi, lo or x) that the name of length characters at start is in an operand, in
// the place it has (afterComma: right after a comma), or nothing.
static std::optional<Token> operandKeyword(const Assembler& as, const char* start, int length,
                                           bool afterComma) {
  if (length > longestExpressionKeyword)
    return std::nullopt;
  const std::optional<Token> keyword =
      keywordOf(as.options.opcodeCompare, loadNameWord(start, static_cast<std::size_t>(length)),
                length, false);
  if (!keyword || !keywordHere(as.options, *keyword, false, afterComma, start + length))
    return std::nullopt;
  return keyword;
}

// A name at pos that is no keyword, or the prefix hi or lo.
[[gnu::always_inline]] static inline bool findNameAtom(const Assembler& as, const char* pos,
                                                       bool afterComma, OperandAtom& atom) {
  const int length = identifierLength(pos);
  // A longer name is cut into two tokens; a name in column one is no reference.
  if ((length == maxIdentifierLength && isNameChar(pos[length])) || pos == as.input.lineBuffer)
    return false;
  atom.end = pos + length;
  atom.kind = AtomKind::Name;
  if (length > longestExpressionKeyword)
    return true;
  const std::optional<Token> keyword = operandKeyword(as, pos, length, afterComma);
  // x other than after a comma, where x alone is the index register, is left to the automaton.
  // (So is a name that goes on with "$" where the dialect lets it: "$" follows no value here.)
  if (!keyword)
    return !(as.options.dialect.registerNames && length == 1 && (*pos | 0x20) == 'x');
  atom.kind = AtomKind::Keyword;
  atom.token = *keyword;
  return *keyword != Token::X;
}

// The atoms other than names, decimal and $ hexadecimal numbers: the other radixes, the
// location, strings, and the classic character constant. Kept out of line, as they are the rare
// ones.
[[gnu::noinline]] static bool findOtherAtom(const Assembler& as, const char* pos,
                                            OperandAtom& atom) {
  atom.kind = AtomKind::Number;
  switch (classOf(*pos)) {
  case CharClass::Digit: {
    const NumberSpelling number = decimalLedNumber(pos);
    atom.number = number.value;
    atom.end = number.end;
    return !number.malformed;
  }
  case CharClass::Dollar:
    atom.kind = AtomKind::Location;
    atom.token = Token::Dollar;
    atom.end = pos + 1;
    return true;
  case CharClass::At:
    atom.number = readDigits(pos + 1, 8, atom.end);
    return true;
  case CharClass::Operator:
    // Where a value is due, "%" begins a binary number and "*" is the location.
    if (*pos == '%') {
      atom.number = readDigits(pos + 1, 2, atom.end);
      return true;
    }
    // A star in column one begins a comment line; a "%" after the location's star begins a
    // binary number, where the automaton finds two values in a row.
    if (*pos != '*' || pos == as.input.lineBuffer || *skipBlanks(pos + 1) == '%')
      return false;
    atom.kind = AtomKind::Location;
    atom.token = Token::Star;
    atom.end = pos + 1;
    return true;
  case CharClass::Quote: {
    if (*pos == '\'' && as.options.dialect.hasQuoteConstants) {
      const NumberSpelling constant = quoteConstant(pos);
      atom.number = constant.value;
      atom.end = constant.end;
      return !constant.malformed;
    }
    // A string as a value: its bytes make the number, which cannot fail for a string of 0, 1,
    // 2 or 4 characters without escapes. Where the operators bind at levels of their own, a
    // string is a character constant, which the automaton's hooks read.
    if (as.options.dialect.operatorsOwnLevels)
      return false;
    const StringSpelling string = stringAt(pos, as.options.dialect.escapedQuotes);
    const std::size_t length = static_cast<std::size_t>(string.end - (pos + 1));
    if (!string.closed || (length > 2 && length != 4) ||
        std::memchr(pos + 1, '\\', length) != nullptr)
      return false;
    atom.kind = AtomKind::String;
    atom.end = string.end + 1;
    return true;
  }
  default:
    return false;
  }
}

// Finds the token at pos (after blanks) when it is a number, a name that is no keyword, the
// location or hi or lo, and not in column one; changes nothing. afterComma: it follows a comma.
[[gnu::always_inline]] static inline bool
findOperandAtom(const Assembler& as, const char* pos, OperandAtom& atom, bool afterComma = false) {
  pos = skipBlanks(pos);
  atom.start = pos;
  const CharClass charClass = classOf(*pos);
  if (charClass == CharClass::Name)
    return findNameAtom(as, pos, afterComma, atom);
  if (charClass == CharClass::Dollar && digitValue(pos[1]) < 16) {
    atom.kind = AtomKind::Number;
    atom.number = readDigits(pos + 1, 16, atom.end);
    return true;
  }
  // A plain decimal number: no radix letter or "#" after its digits.
  if (charClass == CharClass::Digit) {
    atom.kind = AtomKind::Number;
    atom.number = readDigits(pos, 10, atom.end);
    const char next = *atom.end;
    if (next != 'x' && next != 'b' && next != '#')
      return true;
  }
  return findOtherAtom(as, pos, atom);
}

// Reads a location, a string or a keyword as nextToken would read it as the next token: the
// location's value, or the string's number, is pushed (the gate leaves room for it). Kept out of
// line: the values are the common tokens.
[[gnu::noinline]] static Token readOtherAtom(Assembler& as, const OperandAtom& atom) {
  if (atom.kind == AtomKind::Keyword)
    return takeIdentifier(as, atom.start, static_cast<int>(atom.end - atom.start), atom.token);
  if (atom.kind == AtomKind::String) {
    const Token token = readOperandString(as, atom.start);
    if (token != Token::String)
      return token;
    // Cannot fail: the string's length has a number.
    [[maybe_unused]] const ErrorCode converted = stringToNumber(as, 0);
    assert(converted == ErrorCode::None && "a string of 0, 1, 2 or 4 bytes");
    return Token::Number;
  }
  if (atom.token == Token::Star)
    as.lexer.finishStar(atom.start, true);
  else
    as.lexer.finishToken(atom.token, atom.start, atom.end);
  [[maybe_unused]] const ErrorCode pushed = pushLocation(as, 0);
  assert(pushed == ErrorCode::None && "the gate leaves room for every value");
  return Token::Number;
}

// Reads atom as nextToken would read it as the next token: pushes its value, a name resolved,
// and returns the token. The tokens between the last one read and atom, which findOperandAtom
// found, are passed over: the atom's reading replaces all they would leave in the lexer. The
// stack has room for every value of a direct operand (the gate sees to it), so a number's push
// cannot fail.
[[gnu::always_inline]] static inline Token readOperandAtom(Assembler& as, const OperandAtom& atom) {
  if (atom.kind == AtomKind::Name)
    return readOperandName(as, atom.start, static_cast<int>(atom.end - atom.start));
  if (atom.kind != AtomKind::Number)
    return readOtherAtom(as, atom);
  [[maybe_unused]] const ErrorCode pushed =
      as.values.pushNumber(static_cast<std::int32_t>(atom.number));
  assert(pushed == ErrorCode::None && "the gate leaves room for every value");
  return as.lexer.finishToken(Token::Number, atom.start, atom.end);
}

// Whether the text at pos is the keyword x, the index register, after a comma.
static bool indexRegisterAt(const Assembler& as, const char* pos) {
  return (*pos == 'x' || *pos == 'X') && !isNameChar(pos[1]) &&
         operandKeyword(as, pos, 1, true) == Token::X;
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

// Makes step an operator's or prefix's (kind) step of the token code op; its atom is not used.
static void pushStep(DirectStep& step, StepKind kind, std::int16_t op) {
  step.kind = kind;
  step.op = op;
}

// Finds the expression at cursor: its steps, added to those of operand in the order the
// automaton reduces them, are a shunting of operators and prefixes by the grammar's rules. An
// operator is applied once the next operator binds no tighter, or at a ")" or the end; a prefix
// once the value it stands before is complete (hi and lo at the end of their expression).
// cursor is left on what follows the expression and its blanks, which in the classic layout may
// be a comment field (ended). afterComma: the expression follows a comma. Every waiting entry
// but a parenthesis becomes one step, so a value whose step and the waiting ones fit leaves
// room for every step up to it; the steps are then written without a further test.
[[gnu::noinline]] static bool findExpression(const Assembler& as, const char*& cursor,
                                             DirectOperand& operand, bool afterComma, bool& ended) {
  const DirectRules& rules = directRules(as.options.dialect);
  const bool commentField = operand.commentField;
  DirectStep* const steps = operand.steps;
  int stepCount = operand.stepCount;
  const bool firstOfOperand = stepCount == 0;
  Pending pending[maxPending];
  int pendingCount = 0;
  int parens = 0;
  int unaryWaiting = 0;      // prefixes of one value among the waiting entries
  bool divisor = false;      // the next value is the right side of / or %
  bool first = true;         // nothing of the expression read yet
  bool atStart = true;       // an expression begins here: hi and lo may stand
  bool needsPrimary = false; // a prefix of the primary alone came last
  const char* pos = cursor;
  ended = false;

  for (;;) {
    // One value: its prefixes and opening parentheses, then its atom.
    for (;;) {
      pos = skipBlanks(pos);
      const char c = *pos;
      if (c == '(') {
        if (divisor || parens == maxDirectParens || pendingCount == maxPending)
          return false;
        pending[pendingCount++] = {0, 0, StepKind::Read};
        ++parens;
        ++pos;
        first = false;
        atStart = true;
        needsPrimary = false;
        continue;
      }
      if (classOf(c) == CharClass::Operator && c != '%' && c != '*') {
        // A prefix: it spells one token of one character, whose rule the grammar has.
        const OperatorSpelling op = operatorAt(pos);
        const int code = tokenCode(op.token);
        if (op.length != 1 || code < 0 || code >= terminalCount ||
            rules.prefix[code] == PrefixScope::None || needsPrimary || divisor)
          return false;
        // A prefix without an action needs no step, but still no further prefix after it.
        if (rules.prefixActs[code]) {
          if (pendingCount == maxPending)
            return false;
          pending[pendingCount++] = {static_cast<std::int16_t>(code), unaryPrecedence,
                                     StepKind::Prefix};
          ++unaryWaiting;
        }
        needsPrimary = rules.prefix[code] == PrefixScope::Primary;
        first = false;
        atStart = false;
        ++pos;
        continue;
      }
      if (stepCount + pendingCount + 1 > maxDirectSteps)
        return false;
      DirectStep& step = steps[stepCount];
      if (!findOperandAtom(as, pos, step.atom, afterComma && first))
        return false;
      pos = step.atom.end;
      step.kind = StepKind::Read;
      if (step.atom.kind == AtomKind::Keyword) {
        // hi or lo: read where it stands, applied when its expression ends.
        if (!atStart || divisor || pendingCount == maxPending)
          return false;
        step.kind = StepKind::Keyword;
        ++stepCount;
        pending[pendingCount++] = {static_cast<std::int16_t>(tokenCode(step.atom.token)), 0,
                                   StepKind::Prefix};
        first = false;
        atStart = false;
        continue;
      }
      if (divisor && (step.atom.kind != AtomKind::Number || step.atom.number == 0))
        return false;
      if (first && firstOfOperand)
        operand.leadingAtom = true;
      ++stepCount;
      break;
    }
    first = false;
    atStart = false;
    needsPrimary = false;
    divisor = false;
    // After the value: the prefixes that waited for it, then blanks and the parentheses it
    // closes. In the classic layout blanks after it, or after a ")", begin the comment field,
    // which ends the operand.
    for (;;) {
      for (; unaryWaiting > 0 && pending[pendingCount - 1].precedence == unaryPrecedence;
           --unaryWaiting)
        pushStep(steps[stepCount++], StepKind::Prefix, pending[--pendingCount].code);
      if (commentField && isBlank(*pos)) {
        ended = true;
        pos = skipBlanks(pos);
        break;
      }
      pos = skipBlanks(pos);
      if (*pos != ')' || parens == 0)
        break;
      // Everything above the innermost parenthesis, and the parenthesis.
      for (; pending[pendingCount - 1].kind != StepKind::Read; --pendingCount)
        pushStep(steps[stepCount++], pending[pendingCount - 1].kind,
                 pending[pendingCount - 1].code);
      --pendingCount;
      --parens;
      ++pos;
    }
    if (ended)
      break;
    DirectOperator op = directOperatorAt(pos);
    if (op.code == 0)
      break;
    // Where the dialect's levels rule, an operator without one is the automaton's.
    if (rules.ownLevels) [[unlikely]] {
      op.precedence = static_cast<std::int8_t>(ownLevel(static_cast<Token>(op.code)));
      if (op.precedence == 0)
        return false;
    }
    // The operators waiting above the innermost parenthesis that bind at least as tightly.
    for (; pendingCount > 0 && pending[pendingCount - 1].kind == StepKind::Operator &&
           pending[pendingCount - 1].precedence >= op.precedence;
         --pendingCount)
      pushStep(steps[stepCount++], StepKind::Operator, pending[pendingCount - 1].code);
    if (pendingCount == maxPending)
      return false;
    pending[pendingCount++] = {op.code, op.precedence, StepKind::Operator};
    divisor = dividesBy(op.code);
    pos += op.length;
  }
  if (parens != 0)
    return false;
  // What waits at the end: operators, and hi and lo.
  for (; pendingCount > 0; --pendingCount)
    pushStep(steps[stepCount++], pending[pendingCount - 1].kind, pending[pendingCount - 1].code);
  operand.stepCount = stepCount;
  cursor = pos;
  return true;
}

// The commonest expressions at cursor, a number or a name or two of them joined by an
// operator, found without the general search; false leaves the rest to it.
[[gnu::always_inline]] static inline bool findShortExpression(const Assembler& as,
                                                              const char*& cursor,
                                                              DirectOperand& operand,
                                                              bool afterComma) {
  if (operand.commentField || operand.stepCount + 3 > maxDirectSteps)
    return false;
  DirectStep* const steps = operand.steps + operand.stepCount;
  // A parenthesis is the general search's at once.
  cursor = skipBlanks(cursor);
  if (*cursor == '(' || !findOperandAtom(as, cursor, steps[0].atom, afterComma) ||
      steps[0].atom.kind == AtomKind::Keyword)
    return false;
  steps[0].kind = StepKind::Read;
  const char* pos = skipBlanks(steps[0].atom.end);
  int stepCount = 1;
  if (const DirectOperator op = directOperatorAt(pos); op.code != 0) {
    if (!findOperandAtom(as, pos + op.length, steps[1].atom) ||
        steps[1].atom.kind == AtomKind::Keyword)
      return false;
    if (dividesBy(op.code) && (steps[1].atom.kind != AtomKind::Number || steps[1].atom.number == 0))
      return false;
    steps[1].kind = StepKind::Read;
    steps[2].kind = StepKind::Operator;
    steps[2].op = op.code;
    stepCount = 3;
    pos = skipBlanks(steps[1].atom.end);
  }
  if (!isLineEnd(pos) && *pos != ',')
    return false;
  if (operand.stepCount == 0)
    operand.leadingAtom = true;
  operand.stepCount += stepCount;
  cursor = pos;
  return true;
}

// Finds the expression at cursor, its steps added to those of operand; ended when a comment
// field follows it.
[[gnu::always_inline]] static inline bool findAnyExpression(const Assembler& as,
                                                            const char*& cursor,
                                                            DirectOperand& operand, bool& ended,
                                                            bool afterComma = false) {
  ended = false;
  if (findShortExpression(as, cursor, operand, afterComma))
    return true;
  const int stepCount = operand.stepCount;
  const bool leadingAtom = operand.leadingAtom;
  if (findExpression(as, cursor, operand, afterComma, ended))
    return true;
  operand.stepCount = stepCount;
  operand.leadingAtom = leadingAtom;
  return false;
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
  bool ended = false;
  if (!indexable || *pos != ',') {
    if (!findAnyExpression(as, pos, operand, ended))
      return false;
    if (ended) {
      operand.lineEnd = pos;
      return true;
    }
  }
  if (indexable && *pos == ',') {
    const char* x = skipBlanks(pos + 1);
    if (!indexRegisterAt(as, x))
      return false;
    operand.x = x;
    pos = x + 1;
    if (operand.commentField && isBlank(*pos)) {
      operand.lineEnd = skipBlanks(pos);
      return true;
    }
    pos = skipBlanks(pos);
  }
  operand.lineEnd = pos;
  return isLineEnd(pos);
}

// A string at cursor (after blanks) that is a whole item of a byte list: it stays a string,
// whose bytes the list places. cursor is left after it and its blanks, or on the comment field
// of the classic layout (ended). A string with anything but a comma or the line end after it
// becomes a number, which the automaton does.
static bool findListString(const Assembler& as, const char*& cursor, DirectOperand& operand,
                           bool& ended) {
  const char* const start = skipBlanks(cursor);
  // Where the operators bind at levels of their own, a string in a list is a character
  // constant, which the automaton's hooks read.
  if ((*start != '"' && (*start != '\'' || as.options.dialect.hasQuoteConstants)) ||
      operand.stepCount == maxDirectSteps || as.options.dialect.operatorsOwnLevels)
    return false;
  const StringSpelling string = stringAt(start, as.options.dialect.escapedQuotes);
  if (!string.closed)
    return false;
  const char* pos = string.end + 1;
  ended = operand.commentField && isBlank(*pos);
  pos = skipBlanks(pos);
  if (!ended && *pos != ',' && !isLineEnd(pos))
    return false;
  DirectStep& step = operand.steps[operand.stepCount++];
  step.kind = StepKind::String;
  step.atom.start = start;
  cursor = pos;
  return true;
}

// Whether the operand at scanPos is a direct list of expressions, which is then described; a
// byte list (strings) may hold strings as whole items.
static bool findDirectList(const Assembler& as, DirectOperand& operand, bool strings) {
  const char* pos = as.lexer.scanPos;
  bool ended = false;
  for (bool afterComma = false; (strings && findListString(as, pos, operand, ended)) ||
                                findAnyExpression(as, pos, operand, ended, afterComma);
       afterComma = true) {
    if (ended || *pos != ',') {
      operand.lineEnd = pos;
      return ended || isLineEnd(pos);
    }
    ++pos;
  }
  return false;
}

// Reads an atom as the automaton does; false when its token ends the parse: a malformed token
// is reported as such, a failed push has been reported by the lexer.
[[gnu::always_inline]] static inline bool readAtom(Assembler& as, const OperandAtom& atom) {
  const Token token = readOperandAtom(as, atom);
  if (token == Token::Number)
    return true;
  if (token != Token::Reported)
    reportError(as, ErrorCode::InvalidFormat);
  return false;
}

// Reads and evaluates the steps of operand, then its line end. An address without "#" (force)
// has an empty force prefix, reduced on the expression's first token: after reading it when it
// has a value, before when it is a parenthesis or a prefix.
[[gnu::always_inline]] static inline bool
readDirectOperand(Assembler& as, const DirectOperand& operand, bool force) {
  [[maybe_unused]] const Token taken = as.lexer.takePending();
  assert(taken != Token::Error && taken != Token::KindStruct && "the operand kind is pending");
  int i = 0;
  if (force) {
    if (operand.leadingAtom) {
      if (!readAtom(as, operand.steps[0].atom))
        return false;
      i = 1;
    }
    setForcePrefix(as.operand, ForcePrefix::None);
  }
  for (; i < operand.stepCount; ++i) {
    const DirectStep& step = operand.steps[i];
    switch (step.kind) {
    case StepKind::Read:
      if (!readAtom(as, step.atom))
        return false;
      continue;
    case StepKind::Operator:
      // Cannot fail: two values are popped and one pushed, and no divisor is 0.
      (void)applyOperator(as, step.op);
      continue;
    case StepKind::Prefix:
      // Cannot fail: one value is popped and one pushed.
      (void)applyPrefix(as, step.op);
      continue;
    case StepKind::String:
      if (const Token token = readOperandString(as, step.atom.start); token != Token::String) {
        // Cannot be malformed, the search saw to it; a failed push has been reported.
        assert(token == Token::Reported && "the string was found closed");
        return false;
      }
      continue;
    case StepKind::Keyword:
      (void)readOperandAtom(as, step.atom);
      continue;
    }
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
  if (!findOperandAtom(as, immediate ? pos + 1 : pos, left) || left.kind == AtomKind::Keyword)
    return std::nullopt;
  pos = skipBlanks(left.end);
  const DirectOperator op = directOperatorAt(pos);
  OperandAtom right;
  if (op.code != 0) {
    if (!findOperandAtom(as, pos + op.length, right) || right.kind == AtomKind::Keyword ||
        (dividesBy(op.code) && (right.kind != AtomKind::Number || right.number == 0)))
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
  operand.commentField = as.options.dialect.hasCommentField;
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

// A direct list of expressions (strings as whole items of a byte list), which records no
// form.
static std::optional<bool> parseDirectList(Assembler& as, bool strings) {
  DirectOperand operand;
  operand.commentField = as.options.dialect.hasCommentField;
  if (!findDirectList(as, operand, strings))
    return std::nullopt;
  return readDirectOperand(as, operand, false);
}

// No operand at all: only the line end, which records no form. In the classic layout blanks
// after the mnemonic begin its comment field.
static std::optional<bool> parseDirectBlank(Assembler& as) {
  DirectOperand operand;
  const char* const pos = as.lexer.scanPos;
  operand.lineEnd = skipBlanks(pos);
  if (!isLineEnd(operand.lineEnd) && !(as.options.dialect.hasCommentField && isBlank(*pos)))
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
  // Each atom leaves at most one value on the stack.
  if (!as.paths.shortcuts() || as.lexer.structMode ||
      as.values.size() > ValueStack::capacity - maxDirectSteps)
    return std::nullopt;
  const Token kind = as.lexer.pendingToken;
  // The short path knows no comment field.
  const bool shortPath = !as.options.dialect.hasCommentField;
  // Each kind of address has the short path compiled for it alone.
  switch (kind) {
  case Token::KindExpression:
    if (shortPath)
      if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindExpression))
        return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindImmOrAddr:
    if (shortPath)
      if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindImmOrAddr))
        return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindAddress:
    if (shortPath)
      if (const std::optional<bool> accepted = parseShortAddress(as, Token::KindAddress))
        return counted(as, OperandPath::DirectShort, accepted);
    return counted(as, OperandPath::Direct, parseDirectAddress(as, kind));
  case Token::KindByteList:
    return counted(as, OperandPath::Direct, parseDirectList(as, true));
  case Token::KindWordList:
    return counted(as, OperandPath::Direct, parseDirectList(as, false));
  case Token::KindBlank:
    return counted(as, OperandPath::Direct, parseDirectBlank(as));
  default:
    return std::nullopt;
  }
}

} // namespace zelk
