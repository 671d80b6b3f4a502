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
#include <cstring>
#include <iterator>
#include <optional>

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

// A state whose reduction, on any lookahead it does not shift, is a rule of one symbol without
// an action: reducing it only replaces the state by the goto on the rule's left-hand side from
// the state below. Expressions pass through a chain of such states, one per precedence level.
constexpr bool reducesQuietly(int state) {
  const ParseState& row = parseStates[state];
  if (row.defaultRule == noRule || row.lookaheadRule != noRule || row.defaultRule == 0)
    return false;
  const ParseRule& rule = parseRules[row.defaultRule];
  return rule.length == 1 && !rule.hasAction;
}

struct StateShape {
  bool early;           ///< reduces before reading a lookahead
  bool asideLookahead;  ///< reduces after reading a lookahead, whose value is set aside
  std::int8_t quietLhs; ///< left-hand side of a quiet reduction, or -1
};

constexpr std::array<StateShape, parseStateCount> makeStateShapes() {
  std::array<StateShape, parseStateCount> shapes{};
  for (int state = 0; state < parseStateCount; ++state) {
    shapes[state].early = reducesWithoutLookahead(state);
    shapes[state].asideLookahead = setsLookaheadAside(state);
    shapes[state].quietLhs =
        reducesQuietly(state)
            ? static_cast<std::int8_t>(parseRules[parseStates[state].defaultRule].lhs)
            : std::int8_t{-1};
  }
  return shapes;
}

constexpr std::array<StateShape, parseStateCount> stateShapes = makeStateShapes();
static_assert(grammarSymbolCount <= 127, "a nonterminal fits a signed byte");

// Where a chain of quiet reductions ends. After a quiet state is reduced, the goto from the
// state below leads on; as long as each state reached reduces quietly too, and the lookahead
// cannot be shifted there (or, before a token is read, the state reduces without one), the
// chain goes on from the same state below. It ends in the same state for the same state below,
// nonterminal and lookahead, so the ends are worked out here once: one look-up instead of a
// step per precedence level of an expression.
constexpr int countGotos() {
  int gotos = 0;
  for (const ParseTransition& transition : parseTransitions)
    gotos += transition.symbol >= terminalCount ? 1 : 0;
  return gotos;
}

constexpr int gotoCount = countGotos();
constexpr std::uint16_t noChain = 0xffff;
static_assert(gotoCount < noChain);

// The lookahead column of a token that no state shifts (the end of the input).
constexpr int unshiftedColumn = terminalCount;

struct QuietChains {
  std::uint16_t row[parseStateCount][nonterminalCount]; ///< chain of a goto, or noChain
  std::uint8_t withToken[gotoCount][terminalCount + 1]; ///< the end for each lookahead column
  std::uint8_t withoutToken[gotoCount];                 ///< the end before a token is read
};

// The chain ends after the gotos from one state below, each worked out once from the end of
// the chain's next link. Column terminalCount + 1 stands for "before a token is read".
struct ChainsFromBelow {
  std::uint8_t end[nonterminalCount][terminalCount + 2];
  bool done[nonterminalCount];
};

constexpr void fillChains(ChainsFromBelow& chains, int below, int nonterminal) {
  if (chains.done[nonterminal])
    return;
  chains.done[nonterminal] = true;
  const std::uint8_t state = transitionGrid.target[below][terminalCount + nonterminal];
  const StateShape shape = stateShapes[state];
  const int next = shape.quietLhs - terminalCount;
  if (shape.quietLhs >= 0)
    fillChains(chains, below, next);
  for (int column = 0; column <= terminalCount + 1; ++column) {
    const bool ends =
        shape.quietLhs < 0 ||
        (column == terminalCount + 1
             ? !shape.early
             : column < terminalCount && transitionGrid.target[state][column] != noTarget);
    chains.end[nonterminal][column] = ends ? state : chains.end[next][column];
  }
}

constexpr QuietChains makeQuietChains() {
  QuietChains chains{};
  int next = 0;
  for (int below = 0; below < parseStateCount; ++below) {
    ChainsFromBelow fromBelow{};
    for (int nonterminal = 0; nonterminal < nonterminalCount; ++nonterminal) {
      if (transitionGrid.target[below][terminalCount + nonterminal] == noTarget) {
        chains.row[below][nonterminal] = noChain;
        continue;
      }
      fillChains(fromBelow, below, nonterminal);
      chains.row[below][nonterminal] = static_cast<std::uint16_t>(next);
      for (int column = 0; column <= terminalCount; ++column)
        chains.withToken[next][column] = fromBelow.end[nonterminal][column];
      chains.withoutToken[next] = fromBelow.end[nonterminal][terminalCount + 1];
      ++next;
    }
  }
  return chains;
}

constexpr QuietChains quietChains = makeQuietChains();

// The parser in a run: operand tokens from the lexer, names resolved to values, and the rules'
// actions taken from the grammar. Rules without an action need no call.
template <Token (*readToken)(Assembler&)> class LexerHooks final : public ParserHooks {
public:
  static constexpr bool skipsQuietRules = true;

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
// In the classic layout an operand ends where its comment field begins.
using ClassicOperandHooks = LexerHooks<nextClassicOperandToken>;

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

namespace {

// Where the driving loop starts: the states stacked below the current one, and the lookahead
// when one has been read.
struct ParseStart {
  std::array<std::uint8_t, maxParseDepth> stack;
  int depth = 0;
  int state = 0;
  bool haveToken = false;
  Token token = Token::Error;
};

} // namespace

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

// The driving loop, for the hooks of a run and for those of a test alike. Hooks that skip quiet
// rules are not called for them; the others see every reduction.
template <bool skipQuiet, typename Hooks>
static ErrorCode parseFrom(Assembler& as, Hooks& hooks, ParseStart& start) {
  std::array<std::uint8_t, maxParseDepth>& stack = start.stack;
  int depth = start.depth;
  int state = start.state;
  Token token = start.token;
  bool haveToken = start.haveToken;
  int aside = 0; // values of the lookahead to set aside for the next reduction
  if (haveToken) {
    const Read read = classify(token);
    if (read == Read::Reported)
      return ErrorCode::StackOverflow;
    if (read == Read::Malformed)
      return fail(as, ErrorCode::InvalidFormat);
  }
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
    if constexpr (skipQuiet) {
      if (const int lhs = stateShapes[state].quietLhs; lhs >= 0) {
        // The state is reduced quietly; so is every state after it that has nothing else to do
        // with the lookahead, or the want of one.
        const int below = stack[static_cast<std::size_t>(depth - 1)];
        const std::uint16_t chain = quietChains.row[below][lhs - terminalCount];
        assert(chain != noChain && "every reduction has its goto");
        if (!haveToken)
          state = quietChains.withoutToken[chain];
        else
          state = quietChains.withToken[chain][std::min(tokenCode(token), unshiftedColumn)];
        continue;
      }
    }
    const int rule = haveToken ? reduction(state, token) : parseStates[state].defaultRule;
    if (rule == noRule)
      return fail(as, ErrorCode::SyntaxError);
    if (rule == 0)
      return ErrorCode::None;
    const ParseRule& reduced = parseRules[rule];
    if (!skipQuiet || reduced.hasAction) {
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

template <bool skipQuiet, typename Hooks> static ErrorCode parseWith(Assembler& as, Hooks& hooks) {
  ParseStart start;
  return parseFrom<skipQuiet>(as, hooks, start);
}

namespace {

// The common operands ("5", "#name", "n,x", "name+1", "1,2,3", an empty one) are parsed on a
// quick path: the automaton's steps for their tokens are worked out here, so that the run only
// reads the tokens and runs the actions. The configurations of the driving loop between two
// tokens, while at most quickDepth states are stacked, are the nodes of a graph; each edge is
// one token read, with the actions that the loop runs after reading it and before reading the
// next. The operand kind is the first edge. Where the next token has no edge, the driving loop
// goes on from the node's configuration, just where it would stand after the same tokens.
constexpr int quickDepth = 8;
constexpr int quickNumber = static_cast<int>(QuickToken::None); // the edge of a number
constexpr int quickReads = quickNumber + 1; // the quick tokens, then a number from nextToken
constexpr int maxEdgeRules = 4;
constexpr std::int16_t noEdge = -1;
constexpr std::int16_t accepted = -1;

constexpr Token quickReadToken(int read) {
  switch (read) {
  case static_cast<int>(QuickToken::Hash):
    return Token::Hash;
  case static_cast<int>(QuickToken::Comma):
    return Token::Comma;
  case static_cast<int>(QuickToken::IndexRegister):
    return Token::X;
  case static_cast<int>(QuickToken::Plus):
    return Token::Plus;
  case static_cast<int>(QuickToken::Minus):
    return Token::Minus;
  case static_cast<int>(QuickToken::Ampersand):
    return Token::Ampersand;
  case static_cast<int>(QuickToken::Bar):
    return Token::Bar;
  case quickNumber:
    return Token::Number;
  default:
    return Token::Newline;
  }
}

struct QuickConfiguration {
  std::uint8_t stack[quickDepth] = {};
  std::uint8_t depth = 0;
  std::uint8_t state = 0;
  bool lineEnded = false;   ///< the line end's first token is read: only its second one follows
  bool afterNumber = false; ///< a number was read last: an operator is binary here

  constexpr bool operator==(const QuickConfiguration&) const = default;
};

struct QuickNode {
  QuickConfiguration configuration;
  unsigned quickTokens = 0; ///< the set of quick tokens that have an edge
  std::int16_t edge[quickReads] = {noEdge, noEdge, noEdge, noEdge, noEdge,
                                   noEdge, noEdge, noEdge, noEdge, noEdge};
};
static_assert(quickReads == 10, "every read starts without an edge");

struct QuickEdge {
  std::uint8_t rules[maxEdgeRules] = {}; ///< the rules with an action, in the order reduced
  std::uint8_t ruleCount = 0;
  std::int16_t target = accepted; ///< the node reached, or accepted
};

// One token read from a configuration, as the driving loop reads it.
struct QuickStep {
  bool possible = false; ///< neither an error nor deeper than quickDepth
  bool accepts = false;
  QuickConfiguration after;
  QuickEdge edge;
};

constexpr bool reduceQuick(QuickStep& step, int rule) {
  const ParseRule& reduced = parseRules[rule];
  QuickConfiguration& c = step.after;
  if (reduced.hasAction) {
    if (step.edge.ruleCount == maxEdgeRules)
      return false;
    step.edge.rules[step.edge.ruleCount++] = static_cast<std::uint8_t>(rule);
  }
  if (reduced.length == 0) {
    if (c.depth == quickDepth)
      return false;
    c.stack[c.depth++] = c.state;
  } else {
    if (c.depth < reduced.length)
      return false;
    // The states popped leave no trace, so that equal configurations compare equal.
    for (int i = c.depth - (reduced.length - 1); i < c.depth; ++i)
      c.stack[i] = 0;
    c.depth = static_cast<std::uint8_t>(c.depth - (reduced.length - 1));
  }
  const int target = transition(c.stack[c.depth - 1], reduced.lhs);
  if (target < 0)
    return false;
  c.state = static_cast<std::uint8_t>(target);
  return true;
}

constexpr QuickStep stepQuick(const QuickConfiguration& from, Token token) {
  QuickStep step;
  step.after = from;
  QuickConfiguration& c = step.after;
  c.lineEnded = false;
  c.afterNumber = token == Token::Number;
  for (;;) {
    const int target = transition(c.state, tokenCode(token));
    if (target >= 0) {
      if (c.depth == quickDepth)
        return step;
      c.stack[c.depth++] = c.state;
      c.state = static_cast<std::uint8_t>(target);
      break;
    }
    const int rule = reduction(c.state, token);
    if (rule == noRule)
      return step;
    if (rule == 0) {
      step.possible = step.accepts = true;
      return step;
    }
    if (!reduceQuick(step, rule))
      return step;
  }
  // The reductions that come before the next token is read.
  while (stateShapes[c.state].early) {
    if (!reduceQuick(step, parseStates[c.state].defaultRule))
      return step;
  }
  step.possible = true;
  return step;
}

constexpr int maxQuickNodes = 560;
constexpr int maxQuickEdges = 1400;
constexpr int quickSlots = 2048; // the nodes by their configuration, for finding one again

struct QuickTables {
  QuickNode nodes[maxQuickNodes];
  QuickEdge edges[maxQuickEdges];
  std::int16_t kindEdge[terminalCount]; ///< the edge of each operand kind, or noEdge
  std::int16_t slots[quickSlots];       ///< node + 1 by hash of configuration, 0 when empty
  int nodeCount = 0;
  int edgeCount = 0;
  bool fits = true;
};
static_assert(maxQuickNodes < quickSlots / 2);

constexpr int hashOf(const QuickConfiguration& c) {
  unsigned hash =
      c.state * 131u + c.depth * 7u + (c.lineEnded ? 1u : 0u) + (c.afterNumber ? 2u : 0u);
  for (int i = 0; i < c.depth; ++i)
    hash = hash * 31u + c.stack[i];
  return static_cast<int>((hash * 2654435761u) >> 21);
}

// The node of configuration c, added when there is none yet.
constexpr std::int16_t nodeOf(QuickTables& tables, const QuickConfiguration& c) {
  int slot = hashOf(c);
  for (; tables.slots[slot] != 0; slot = (slot + 1) % quickSlots) {
    if (tables.nodes[tables.slots[slot] - 1].configuration == c)
      return static_cast<std::int16_t>(tables.slots[slot] - 1);
  }
  if (tables.nodeCount == maxQuickNodes) {
    tables.fits = false;
    return 0;
  }
  const auto node = static_cast<std::int16_t>(tables.nodeCount++);
  tables.nodes[node].configuration = c;
  tables.slots[slot] = static_cast<std::int16_t>(node + 1);
  return node;
}

// The edge of step, which leads to the node of its configuration unless it accepts.
constexpr std::int16_t edgeOf(QuickTables& tables, const QuickStep& step) {
  if (tables.edgeCount == maxQuickEdges) {
    tables.fits = false;
    return noEdge;
  }
  const auto edge = static_cast<std::int16_t>(tables.edgeCount++);
  tables.edges[edge] = step.edge;
  if (!step.accepts)
    tables.edges[edge].target = nodeOf(tables, step.after);
  return edge;
}

// Only binary operators are quick: the other reads of "+" and "-" are rare.
constexpr bool isOperatorRead(int read) {
  return read == static_cast<int>(QuickToken::Plus) ||
         read == static_cast<int>(QuickToken::Minus) ||
         read == static_cast<int>(QuickToken::Ampersand) ||
         read == static_cast<int>(QuickToken::Bar);
}

constexpr QuickTables makeQuickTables() {
  QuickTables tables{};
  for (std::int16_t& edge : tables.kindEdge)
    edge = noEdge;
  for (int kind = tokenCode(Token::KindStruct); kind <= tokenCode(Token::KindAddress); ++kind) {
    // A structure definition spans lines; its tokens never take the quick path.
    if (kind == tokenCode(Token::KindStruct))
      continue;
    const QuickStep step = stepQuick(QuickConfiguration{}, static_cast<Token>(kind));
    if (step.possible && !step.accepts)
      tables.kindEdge[kind] = edgeOf(tables, step);
  }
  // Every node added is given its edges in turn.
  for (int node = 0; node < tables.nodeCount && tables.fits; ++node) {
    const QuickConfiguration from = tables.nodes[node].configuration;
    for (int read = 0; read < quickReads; ++read) {
      const bool second = read == static_cast<int>(QuickToken::SecondLineEnd);
      if (second != from.lineEnded || (isOperatorRead(read) && !from.afterNumber))
        continue;
      QuickStep step = stepQuick(from, quickReadToken(read));
      if (!step.possible)
        continue;
      step.after.lineEnded = read == static_cast<int>(QuickToken::LineEnd);
      const std::int16_t edge = edgeOf(tables, step);
      tables.nodes[node].edge[read] = edge;
      if (read != quickNumber)
        tables.nodes[node].quickTokens |= quickSet(static_cast<QuickToken>(read));
    }
  }
  return tables;
}

constexpr QuickTables quickTables = makeQuickTables();
static_assert(quickTables.fits, "the quick path's nodes and edges fit their tables");

// Runs the quick path from the edge of the operand kind, which has been read.
template <typename Hooks> ErrorCode parseQuickly(Assembler& as, Hooks& hooks, int edgeIndex) {
  for (;;) {
    const QuickEdge& edge = quickTables.edges[edgeIndex];
    for (int i = 0; i < edge.ruleCount; ++i) {
      if (const ErrorCode error = hooks.reduce(as, edge.rules[i]); error != ErrorCode::None)
        return fail(as, error);
    }
    if (edge.target == accepted)
      return ErrorCode::None;
    const QuickNode& node = quickTables.nodes[edge.target];
    if (node.quickTokens != 0) {
      if (const QuickToken quick = readQuickToken(as, node.quickTokens);
          quick != QuickToken::None) {
        edgeIndex = node.edge[static_cast<int>(quick)];
        continue;
      }
    }
    ParseStart start;
    if (node.edge[quickNumber] != noEdge) {
      start.token = hooks.next(as);
      start.haveToken = true;
      if (start.token == Token::Number) {
        edgeIndex = node.edge[quickNumber];
        continue;
      }
    }
    // The driving loop goes on from the node's configuration.
    const QuickConfiguration& c = node.configuration;
    std::memcpy(start.stack.data(), c.stack, sizeof c.stack);
    start.depth = c.depth;
    start.state = c.state;
    return parseFrom<Hooks::skipsQuietRules>(as, hooks, start);
  }
}

} // namespace

ErrorCode parseOperandWith(Assembler& as, ParserHooks& hooks) {
  return parseWith<false>(as, hooks);
}

// The parse by the automaton, on the quick path where it can. Kept out of line, so that a
// direct operand does not set up its frame.
// The parse of an operand of the classic layout, whose tokens come from its own reader. The
// quick path, which reads its tokens past blanks, is not taken: in this layout blanks may begin
// the comment field. Kept out of line, as the usual parse is.
[[gnu::noinline]] static bool parseClassicOperand(Assembler& as) {
  ClassicOperandHooks hooks;
  if (!as.paths.shortcuts())
    return parseWith<false>(as, hooks) == ErrorCode::None;
  return parseWith<ClassicOperandHooks::skipsQuietRules>(as, hooks) == ErrorCode::None;
}

[[gnu::noinline]] bool parseByAutomaton(Assembler& as) {
  as.paths.count(OperandPath::Automaton);
  if (as.options.dialect.hasCommentField())
    return parseClassicOperand(as);
  OperandHooks hooks;
  if (!as.paths.shortcuts())
    return parseWith<false>(as, hooks) == ErrorCode::None;
  const int kind = tokenCode(as.lexer.pendingToken);
  if (kind >= 0 && kind < terminalCount && quickTables.kindEdge[kind] != noEdge &&
      takePendingKind(as))
    return parseQuickly(as, hooks, quickTables.kindEdge[kind]) == ErrorCode::None;
  return parseWith<OperandHooks::skipsQuietRules>(as, hooks) == ErrorCode::None;
}

} // namespace zelk
