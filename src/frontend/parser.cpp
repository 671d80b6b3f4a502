#include "frontend/parser.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/actions.h"
#include "frontend/direct_operand.h"
#include "frontend/grammar.h"
#include "frontend/lexer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <iterator>

namespace zelk {

/// Most parse states stacked below the current one.
static constexpr int maxParseDepth = 50;

#include "frontend/parse_tables.inc"

static_assert(parseRuleCount == grammarRuleCount);
static_assert(std::size(parseStates) == parseStateCount);
static_assert(std::size(parseTransitions) == parseTransitionCount);
static_assert(std::size(parseRules) == parseRuleCount);

// Every state's transitions lie in the list, sorted by symbol, and lead to states; every rule
// named is a rule; only terminals select a lookahead-specific rule; every rule makes a
// nonterminal and rule 0 makes the goal.
static constexpr bool tablesConsistent() {
  for (const ParseState& state : parseStates) {
    const int end = state.firstTransition + state.transitionCount;
    if (end > parseTransitionCount)
      return false;
    for (int i = state.firstTransition; i < end; ++i) {
      const ParseTransition& transition = parseTransitions[i];
      if (transition.symbol < 0 || transition.symbol >= grammarSymbolCount ||
          transition.target >= parseStateCount)
        return false;
      if (i > state.firstTransition && parseTransitions[i - 1].symbol >= transition.symbol)
        return false;
    }
    if (state.defaultRule < noRule || state.defaultRule >= grammarRuleCount ||
        state.lookaheadRule < noRule || state.lookaheadRule >= grammarRuleCount)
      return false;
    if ((state.lookaheadRule == noRule) != (state.lookaheadSymbols == 0))
      return false;
    if (state.lookaheadSymbols >> terminalCount != 0)
      return false;
  }
  for (const ParseRule& rule : parseRules) {
    if (rule.lhs < terminalCount || rule.lhs >= grammarSymbolCount || rule.length > maxRuleLength)
      return false;
  }
  return parseRules[0].lhs == static_cast<int>(Nonterminal::Goal);
}
static_assert(tablesConsistent());

namespace {

// The transitions as one row per state with a column per grammar symbol, so that a shift or a
// goto costs one look-up instead of a search of the state's list.
constexpr std::uint8_t noTarget = 0xff;
static_assert(parseStateCount <= noTarget, "a state number fits below the mark of none");

struct TransitionGrid {
  std::uint8_t target[parseStateCount][grammarSymbolCount];
};

constexpr TransitionGrid makeTransitionGrid() {
  TransitionGrid grid{};
  for (auto& row : grid.target) {
    for (std::uint8_t& target : row)
      target = noTarget;
  }
  for (int state = 0; state < parseStateCount; ++state) {
    const ParseState& row = parseStates[state];
    for (int i = row.firstTransition; i < row.firstTransition + row.transitionCount; ++i)
      grid.target[state][parseTransitions[i].symbol] = parseTransitions[i].target;
  }
  return grid;
}

constexpr TransitionGrid transitionGrid = makeTransitionGrid();

// A state that only reduces, by one rule whatever the lookahead, reduces before the next token
// is read, so that an operand's actions run before a later token can be examined: in "5/0 7"
// the division fails before the 7 is read. Acceptance reads its lookahead first: it takes the
// line end's second token, so that the operand consumes its line. So do the rules of a
// structure's lines: the end, whose "struct" must still be read as a keyword of the definition,
// and the fields, whose actions list their line (cutting it to the page width) and so must come
// after the lexer has read what it reads of the line, whatever the listing options.
constexpr bool readsLookaheadFirst(int rule) {
  const int lhs = parseRules[rule].lhs;
  return rule == 0 || lhs == static_cast<int>(Nonterminal::StructEnd) ||
         lhs == static_cast<int>(Nonterminal::Field);
}

// A state that reduces by one rule, whatever the lookahead, and shifts no token.
constexpr bool onlyReduces(int state) {
  const ParseState& row = parseStates[state];
  if (row.defaultRule == noRule || row.lookaheadRule != noRule)
    return false;
  const ParseTransition* first = parseTransitions + row.firstTransition;
  return row.transitionCount == 0 || first->symbol >= terminalCount;
}

constexpr bool reducesWithoutLookahead(int state) {
  return onlyReduces(state) && !readsLookaheadFirst(parseStates[state].defaultRule);
}

// A field state that reads its lookahead before it reduces: a value that the lookahead pushed
// (a number, a string, a name) lies above the field's own values while its action runs.
constexpr bool setsLookaheadAside(int state) {
  return onlyReduces(state) &&
         parseRules[parseStates[state].defaultRule].lhs == static_cast<int>(Nonterminal::Field);
}

struct StateShape {
  bool early;          ///< reduces before reading a lookahead
  bool asideLookahead; ///< reduces after reading a lookahead, whose value is set aside
};

constexpr std::array<StateShape, parseStateCount> makeStateShapes() {
  std::array<StateShape, parseStateCount> shapes{};
  for (int state = 0; state < parseStateCount; ++state) {
    shapes[state].early = reducesWithoutLookahead(state);
    shapes[state].asideLookahead = setsLookaheadAside(state);
  }
  return shapes;
}

constexpr std::array<StateShape, parseStateCount> stateShapes = makeStateShapes();

// The parser in a run: operand tokens from the lexer, names resolved to values, and the rules'
// actions taken from the grammar. Rules without an action need no call.
template <Token (*readToken)(Assembler&)> class LexerHooks final : public ParserHooks {
public:
  static constexpr bool skipsRulesWithoutAction = true;

  LexerHooks() : rules_(grammarRules().data()) {}

  Token next(Assembler& as) override { return readToken(as); }

  ErrorCode reduce(Assembler& as, int rule) override {
    const GrammarRule& reduced = rules_[rule];
    if (reduced.action == Action::None)
      return ErrorCode::None;
    return runAction(as, reduced.action, reduced.argument);
  }

private:
  const GrammarRule* rules_;
};

Token readOperandToken(Assembler& as) { return nextToken(as, false); }

using OperandHooks = LexerHooks<readOperandToken>;
// In the classic layout an operand ends where its comment field begins, which it cannot do
// inside parentheses where the dialect lets them hold blanks: the hooks count the open ones.
class ClassicOperandHooks final : public ParserHooks {
public:
  static constexpr bool skipsRulesWithoutAction = true;

  Token next(Assembler& as) override {
    const Token token = nextClassicOperandToken(as, openParentheses_ > 0);
    if (token == Token::LeftParen)
      ++openParentheses_;
    else if (token == Token::RightParen && openParentheses_ > 0)
      --openParentheses_;
    return token;
  }

  ErrorCode reduce(Assembler& as, int rule) override { return rules_.reduce(as, rule); }

private:
  OperandHooks rules_;
  int openParentheses_ = 0;
};

// The operand of a dialect whose operators each bind at a level of their own. The automaton
// reads the operand's shape ("#", the index register, the items of a list, the comparisons
// ZELK adds), and each expression in it comes to the automaton as one number, which these
// hooks evaluate by the dialect's levels with ZELK's own operators and prefixes. The token
// after an expression is held back for the automaton's next read.
class OwnLevelsHooks final : public ParserHooks {
public:
  static constexpr bool skipsRulesWithoutAction = true;

  Token next(Assembler& as) override {
    if (held_ != Token::Error) {
      const Token token = held_;
      held_ = Token::Error;
      return token;
    }
    const Token before = as.lexer.lastToken;
    const Token token = nextToken(as, false);
    if (!startsExpression(token, before))
      return token;
    Token after = Token::Error;
    if (const ErrorCode error = expression(as, token, 1, after); error != ErrorCode::None) {
      // The report drops the rest of the line; the automaton abandons the operand.
      reportError(as, error);
      return Token::Reported;
    }
    held_ = after;
    return Token::Number;
  }

  ErrorCode reduce(Assembler& as, int rule) override { return rules_.reduce(as, rule); }

private:
  // Whether token begins an expression: a value, a prefix or a parenthesis; a string is text
  // where the operand is one (asc), else a character constant.
  static bool startsExpression(Token token, Token before) {
    switch (token) {
    case Token::Number:
    case Token::LeftParen:
    case Token::Minus:
    case Token::Plus:
    case Token::Tilde:
    case Token::Star:
    case Token::Dollar:
      return true;
    case Token::String:
      return before != Token::KindText;
    default:
      return false;
    }
  }

  // A value with its prefixes, whose first token is token; after holds the token after it.
  ErrorCode unary(Assembler& as, Token token, Token& after) {
    switch (token) {
    case Token::Number:
      break;
    case Token::String:
      if (const ErrorCode error = stringToNumber(as, 0); error != ErrorCode::None)
        return error;
      break;
    case Token::Star:
    case Token::Dollar:
      if (const ErrorCode error = pushLocation(as, 0); error != ErrorCode::None)
        return error;
      break;
    case Token::LeftParen: {
      Token closing = Token::Error;
      if (const ErrorCode error = expression(as, nextToken(as, false), 1, closing);
          error != ErrorCode::None)
        return error;
      if (closing != Token::RightParen)
        return ErrorCode::SyntaxError;
      break;
    }
    case Token::Plus:
      return unary(as, nextToken(as, false), after);
    case Token::Minus:
    case Token::Tilde: {
      if (const ErrorCode error = unary(as, nextToken(as, false), after); error != ErrorCode::None)
        return error;
      return applyPrefix(as, tokenCode(token));
    }
    default:
      return tokenCode(token) < 0 ? ErrorCode::InvalidFormat : ErrorCode::SyntaxError;
    }
    after = nextToken(as, false);
    return ErrorCode::None;
  }

  // An expression of the operators that bind at least at level, whose first token is token.
  ErrorCode expression(Assembler& as, Token token, int level, Token& after) {
    if (++depth_ > maxDepth)
      return ErrorCode::StackOverflow;
    ErrorCode error = unary(as, token, after);
    while (error == ErrorCode::None && ownLevel(after) >= level) {
      const Token op = after;
      error = expression(as, nextToken(as, false), ownLevel(op) + 1, after);
      if (error == ErrorCode::None)
        error = applyOperator(as, tokenCode(op));
    }
    --depth_;
    return error;
  }

  static constexpr int maxDepth = 50;
  OperandHooks rules_;
  Token held_ = Token::Error;
  int depth_ = 0;
};

} // namespace

// The state the transition on symbol leads to, or -1 when the state has none.
static constexpr int transition(int state, int symbol) {
  const std::uint8_t target = transitionGrid.target[state][symbol];
  return target == noTarget ? -1 : target;
}

// The rule the state reduces when token is the lookahead, or noRule.
static constexpr int reduction(int state, Token token) {
  const ParseState& row = parseStates[state];
  const int code = tokenCode(token);
  if (row.lookaheadRule != noRule && code >= 0 && code < terminalCount &&
      ((row.lookaheadSymbols >> code) & 1) != 0)
    return row.lookaheadRule;
  return row.defaultRule;
}

ErrorCode ParserHooks::reduce(Assembler& as, int rule) {
  const GrammarRule& reduced = grammarRules()[static_cast<std::size_t>(rule)];
  if (reduced.action == Action::None)
    return ErrorCode::None;
  return runAction(as, reduced.action, reduced.argument);
}

static ErrorCode fail(Assembler& as, ErrorCode code) {
  reportError(as, code);
  return code;
}

// What reading a token found: a token, a malformed one (error 2), or one whose error the lexer
// has already reported.
enum class Read { Token, Malformed, Reported };

static Read classify(Token token) {
  if (token == Token::Reported)
    return Read::Reported;
  return tokenCode(token) > 0 ? Read::Token : Read::Malformed;
}

// Runs the action of rule, with the values that the lookahead pushed (aside of them) taken off
// the stack for the action and put back after it: a field that read its lookahead first finds
// its own values on top, as if it had reduced before.
template <typename Hooks>
static ErrorCode reduceWithAside(Assembler& as, Hooks& hooks, int rule, int aside) {
  if (aside == 0)
    return hooks.reduce(as, rule);
  assert(aside == 1 && "a token pushes one value at most");
  Value lookahead = as.values.pop();
  const ErrorCode error = hooks.reduce(as, rule);
  if (error == ErrorCode::None)
    (void)as.values.push(std::move(lookahead));
  return error;
}

// The driving loop, for the hooks of a run and for those of a test alike. Hooks that skip the
// rules without an action are not called for them; the others see every reduction.
template <bool skipsRulesWithoutAction, typename Hooks>
static ErrorCode parseWith(Assembler& as, Hooks& hooks) {
  std::array<std::uint8_t, maxParseDepth> stack;
  int depth = 0;
  int state = 0;
  Token token = Token::Error;
  bool haveToken = false;
  int aside = 0; // values of the lookahead to set aside for the next reduction
  for (;;) {
    if (!haveToken && !stateShapes[state].early) {
      const int valuesBefore = as.values.size();
      token = hooks.next(as);
      const Read read = classify(token);
      if (read == Read::Reported)
        return ErrorCode::StackOverflow;
      if (read == Read::Malformed)
        return fail(as, ErrorCode::InvalidFormat);
      haveToken = true;
      if (stateShapes[state].asideLookahead)
        aside = as.values.size() - valuesBefore;
    }
    // Only terminals are shifted; EndOfInput is none.
    if (haveToken && tokenCode(token) < terminalCount) {
      const std::uint8_t target = transitionGrid.target[state][tokenCode(token)];
      if (target != noTarget) {
        if (depth == maxParseDepth)
          return fail(as, ErrorCode::StackOverflow);
        stack[static_cast<std::size_t>(depth++)] = static_cast<std::uint8_t>(state);
        state = target;
        haveToken = false;
        continue;
      }
    }
    // No shift: reduce, keeping the token (if one was read) as the lookahead.
    const int rule = haveToken ? reduction(state, token) : parseStates[state].defaultRule;
    if (rule == noRule)
      return fail(as, ErrorCode::SyntaxError);
    if (rule == 0)
      return ErrorCode::None;
    const ParseRule& reduced = parseRules[rule];
    if (!skipsRulesWithoutAction || reduced.hasAction) {
      if (const ErrorCode error = reduceWithAside(as, hooks, rule, aside); error != ErrorCode::None)
        return fail(as, error);
    }
    aside = 0;
    // Pop the rule's symbols; an empty rule stacks the current state as a shift does.
    const int length = reduced.length;
    if (length == 0) {
      if (depth == maxParseDepth)
        return fail(as, ErrorCode::StackOverflow);
      stack[static_cast<std::size_t>(depth++)] = static_cast<std::uint8_t>(state);
    } else {
      assert(depth >= length && "a rule's symbols are on the stack");
      depth -= length - 1;
    }
    state = transition(stack[static_cast<std::size_t>(depth - 1)], reduced.lhs);
    assert(state >= 0 && "every reduction has its goto");
  }
}

ErrorCode parseOperandWith(Assembler& as, ParserHooks& hooks) {
  return parseWith<false>(as, hooks);
}

// The parse of an operand of the classic layout, whose tokens come from its own reader: in this
// layout blanks may begin the comment field. Kept out of line, as the usual parse is.
[[gnu::noinline]] static bool parseClassicOperand(Assembler& as) {
  ClassicOperandHooks hooks;
  return parseWith<ClassicOperandHooks::skipsRulesWithoutAction>(as, hooks) == ErrorCode::None;
}

// The parse by the automaton. Kept out of line, so that a direct operand does not set up its
// frame.
[[gnu::noinline]] bool parseByAutomaton(Assembler& as) {
  as.paths.count(OperandPath::Automaton);
  if (as.options.dialect.hasCommentField)
    return parseClassicOperand(as);
  if (as.options.dialect.operatorsOwnLevels) {
    OwnLevelsHooks hooks;
    return parseWith<OwnLevelsHooks::skipsRulesWithoutAction>(as, hooks) == ErrorCode::None;
  }
  OperandHooks hooks;
  return parseWith<OperandHooks::skipsRulesWithoutAction>(as, hooks) == ErrorCode::None;
}

} // namespace zelk
