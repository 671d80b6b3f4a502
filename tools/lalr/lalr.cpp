/*
 * Turns a grammar into an LALR(1) automaton with a reduce decision for each state. The grammar is
 * checked first, because the later steps index by symbol number without bounds checks. Nullability
 * and first sets are then worked out, item sets are grown from rule 0 into numbered states, and
 * lookaheads are spread over those states until nothing changes. Finally each state's completed
 * rules are weighed against its shifts and each other. The steps share parallel vectors indexed by
 * state and rely on item sets and transitions being sorted, since lookups are binary searches.
 */
#include "lalr/lalr.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace zelk {
namespace {

/// What the construction needs to know of the grammar beyond its rules.
struct GrammarFacts {
  // Indexed by symbol number like the other two, so terminals have entries too, which stay empty.
  std::vector<std::vector<int>> rulesOf; ///< per nonterminal, its rules in order
  std::vector<bool> nullable;            ///< per symbol: derives the empty string
  std::vector<TerminalSet> first;        ///< per symbol: the terminals it can begin with
};

/// The LR(0) automaton under construction: per state its full item set (the kernel and its
/// closure, sorted) and its transitions.
struct Automaton {
  std::vector<std::vector<LalrItem>> items;
  std::vector<std::vector<std::pair<int, int>>> transitions;
  // The kernel alone identifies a state. During construction this vector is also the work queue,
  // so it runs ahead of items and transitions; afterwards index s means the same state in all
  // three.
  std::vector<std::vector<LalrItem>> kernels;
};

} // namespace

static int symbolCount(const LalrGrammar& grammar) {
  return static_cast<int>(grammar.symbolNames.size());
}

static bool isTerminal(const LalrGrammar& grammar, int symbol) {
  return symbol < grammar.terminalCount;
}

static int ruleLength(const LalrGrammar& grammar, int rule) {
  return static_cast<int>(grammar.rules[static_cast<std::size_t>(rule)].rhs.size());
}

static int symbolAt(const LalrGrammar& grammar, const LalrItem& item) {
  return grammar.rules[static_cast<std::size_t>(item.rule)].rhs[static_cast<std::size_t>(item.dot)];
}

// Placing the dot at the rule's length shows the rule as completed, the form in which it takes
// part in a conflict.
static std::string ruleText(const LalrGrammar& grammar, int rule) {
  return "rule " + std::to_string(rule) + " (" +
         describeItem(grammar, LalrItem{rule, ruleLength(grammar, rule)}) + ")";
}

static std::string terminalList(const LalrGrammar& grammar, const TerminalSet& terminals) {
  std::string text;
  for (int t = 0; t < grammar.terminalCount; ++t) {
    if (!terminals.test(static_cast<std::size_t>(t)))
      continue;
    if (!text.empty())
      text += ' ';
    text += '"' + grammar.symbolNames[static_cast<std::size_t>(t)] + '"';
  }
  return text;
}

// Rejects what the construction cannot work with: symbols out of range, a terminal on a left-hand
// side, too many terminals for a lookahead word, no start rule.
static void checkGrammar(const LalrGrammar& grammar, std::vector<std::string>& errors) {
  const int symbols = symbolCount(grammar);
  // Terminal numbers are bit positions in a TerminalSet, so terminal 64 would have no bit. The
  // last test keeps every terminal within symbolNames.
  if (grammar.terminalCount < 0 || grammar.terminalCount > maxLalrTerminals ||
      grammar.terminalCount > symbols)
    errors.push_back("the grammar has " + std::to_string(grammar.terminalCount) +
                     " terminals; at most " + std::to_string(maxLalrTerminals) + " are possible");
  if (grammar.rules.empty())
    errors.push_back("the grammar has no rules");
  for (std::size_t r = 0; r < grammar.rules.size(); ++r) {
    const LalrGrammar::Rule& rule = grammar.rules[r];
    // The left-hand side must be a nonterminal, hence the lower bound of terminalCount rather than
    // 0. Checking goes on after a bad rule, so one run reports them all.
    bool valid = rule.lhs >= grammar.terminalCount && rule.lhs < symbols;
    for (int symbol : rule.rhs)
      valid = valid && symbol >= 0 && symbol < symbols;
    if (!valid)
      errors.push_back("rule " + std::to_string(r) + " uses a symbol out of range");
  }
}

static GrammarFacts analyse(const LalrGrammar& grammar) {
  const auto symbols = static_cast<std::size_t>(symbolCount(grammar));
  GrammarFacts facts{std::vector<std::vector<int>>(symbols), std::vector<bool>(symbols, false),
                     std::vector<TerminalSet>(symbols)};
  for (std::size_t r = 0; r < grammar.rules.size(); ++r)
    facts.rulesOf[static_cast<std::size_t>(grammar.rules[r].lhs)].push_back(static_cast<int>(r));
  // Terminals begin with themselves and stay non-nullable. These are the seeds from which the loop
  // below fills the nonterminals.
  for (int t = 0; t < grammar.terminalCount; ++t)
    facts.first[static_cast<std::size_t>(t)].set(static_cast<std::size_t>(t));
  // Repeats until a whole pass adds nothing, because a rule may use a nonterminal whose facts come
  // later. With A -> B c before B -> d, the first pass finds nothing for A, the second gives it d,
  // and the third confirms the end. Sets only grow, so the loop terminates.
  for (bool changed = true; changed;) {
    changed = false;
    for (const LalrGrammar::Rule& rule : grammar.rules) {
      const auto lhs = static_cast<std::size_t>(rule.lhs);
      const TerminalSet before = facts.first[lhs];
      // An empty right-hand side skips the inner loop and leaves this true, which is how the first
      // nullable symbols are found.
      bool allNullable = true;
      for (int symbol : rule.rhs) {
        facts.first[lhs] |= facts.first[static_cast<std::size_t>(symbol)];
        // Symbols after the first non-nullable one cannot begin the rule, so the scan stops, but
        // only after that symbol's own first set has been added.
        if (!facts.nullable[static_cast<std::size_t>(symbol)]) {
          allNullable = false;
          break;
        }
      }
      // Must come before nullable is updated below, or a symbol that just became nullable would
      // not trigger another pass.
      if (facts.first[lhs] != before || (allNullable && !facts.nullable[lhs]))
        changed = true;
      if (allNullable)
        facts.nullable[lhs] = true;
    }
  }
  return facts;
}

// Adds, for each nonterminal after a dot, all its rules with the dot at 0, including those reached
// through newly added items. The list grows while it is walked, so it is its own work queue.
static std::vector<LalrItem> closure(const LalrGrammar& grammar, const GrammarFacts& facts,
                                     const std::vector<LalrItem>& kernel) {
  std::vector<LalrItem> items = kernel;
  std::vector<bool> expanded(facts.rulesOf.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A copy, since push_back below may reallocate the vector and leave a reference dangling.
    const LalrItem item = items[i];
    if (item.dot == ruleLength(grammar, item.rule))
      continue;
    const int symbol = symbolAt(grammar, item);
    if (isTerminal(grammar, symbol) || expanded[static_cast<std::size_t>(symbol)])
      continue;
    // Marking the symbol makes left recursion such as E -> E + T end: E is expanded once, however
    // many items ask for it.
    expanded[static_cast<std::size_t>(symbol)] = true;
    for (int rule : facts.rulesOf[static_cast<std::size_t>(symbol)])
      items.push_back(LalrItem{rule, 0});
  }
  std::sort(items.begin(), items.end());
  // A kernel item with its dot at 0 can be added again: the start state holds rule 0 from the
  // outset, and a grammar that uses the goal on a right-hand side expands it once more.
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// States are numbered in the order they are found: from the start state, each state's
// successors in the order of their symbols.
static Automaton buildLr0(const LalrGrammar& grammar, const GrammarFacts& facts) {
  Automaton automaton;
  std::map<std::vector<LalrItem>, int> stateOfKernel;
  automaton.kernels.push_back({LalrItem{0, 0}});
  stateOfKernel[automaton.kernels[0]] = 0;
  for (std::size_t s = 0; s < automaton.kernels.size(); ++s) {
    std::vector<LalrItem> items = closure(grammar, facts, automaton.kernels[s]);
    // Ordered by symbol, which leaves the transitions sorted for targetOf. Each successor kernel
    // is sorted too, since items are visited in order and every dot moves by one; equal kernels
    // therefore compare equal as map keys.
    std::map<int, std::vector<LalrItem>> successors;
    for (const LalrItem& item : items) {
      if (item.dot < ruleLength(grammar, item.rule))
        successors[symbolAt(grammar, item)].push_back(LalrItem{item.rule, item.dot + 1});
    }
    std::vector<std::pair<int, int>> transitions;
    for (auto& [symbol, kernel] : successors) {
      // The proposed number is the index the kernel would get if appended. If the kernel is
      // already known, emplace keeps the old number and the state is shared, which also closes
      // cycles and lets the outer loop end.
      auto [place, added] =
          stateOfKernel.emplace(kernel, static_cast<int>(automaton.kernels.size()));
      if (added)
        automaton.kernels.push_back(kernel);
      transitions.emplace_back(symbol, place->second);
    }
    automaton.items.push_back(std::move(items));
    automaton.transitions.push_back(std::move(transitions));
  }
  return automaton;
}

// The items must be sorted and contain the item; absence is not detected.
static std::size_t indexOf(const std::vector<LalrItem>& items, const LalrItem& item) {
  auto place = std::lower_bound(items.begin(), items.end(), item);
  return static_cast<std::size_t>(place - items.begin());
}

// Target states are never negative, so (symbol, -1) sorts just before the real pair and the search
// lands on it. The symbol must have a transition.
static int targetOf(const std::vector<std::pair<int, int>>& transitions, int symbol) {
  auto place =
      std::lower_bound(transitions.begin(), transitions.end(), std::pair<int, int>{symbol, -1});
  return place->second;
}

static bool merge(TerminalSet& into, const TerminalSet& from) {
  const TerminalSet before = into;
  into |= from;
  return into != before;
}

// The lookaheads of every item of every state, as the least solution of two relations: an item
// passes its lookaheads to the item its transition leads to, and an item with a nonterminal
// after the dot gives that nonterminal's rules what may follow the nonterminal there. Nothing
// follows the goal: rule 0 is reduced as acceptance.
static std::vector<std::vector<TerminalSet>> computeLookaheads(const LalrGrammar& grammar,
                                                               const GrammarFacts& facts,
                                                               const Automaton& automaton) {
  std::vector<std::vector<TerminalSet>> lookaheads;
  // One empty set per item, in the same order as the state's items. Starting from nothing and only
  // adding yields the least solution.
  for (const std::vector<LalrItem>& items : automaton.items)
    lookaheads.emplace_back(items.size());
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t s = 0; s < automaton.items.size(); ++s) {
      const std::vector<LalrItem>& items = automaton.items[s];
      for (std::size_t i = 0; i < items.size(); ++i) {
        const LalrItem item = items[i];
        const std::vector<int>& rhs = grammar.rules[static_cast<std::size_t>(item.rule)].rhs;
        if (item.dot == static_cast<int>(rhs.size()))
          continue;
        const int symbol = rhs[static_cast<std::size_t>(item.dot)];
        const auto target = static_cast<std::size_t>(targetOf(automaton.transitions[s], symbol));
        const std::size_t next =
            indexOf(automaton.items[target], LalrItem{item.rule, item.dot + 1});
        // The operator |= always evaluates merge, whereas a short-circuiting || would skip it once
        // changed is true.
        changed |= merge(lookaheads[target][next], lookaheads[s][i]);
        if (isTerminal(grammar, symbol))
          continue;
        // Collects what can follow the nonterminal in this item. For X -> . Y Z with lookahead d,
        // where Z begins with c, the rules of Y receive c, and also d if Z is nullable.
        TerminalSet follow;
        bool restNullable = true;
        for (std::size_t k = static_cast<std::size_t>(item.dot) + 1; k < rhs.size() && restNullable;
             ++k) {
          follow |= facts.first[static_cast<std::size_t>(rhs[k])];
          restNullable = facts.nullable[static_cast<std::size_t>(rhs[k])];
        }
        if (restNullable)
          follow |= lookaheads[s][i];
        // Closure put all these rules into this same state with the dot at 0, so indexOf finds
        // each of them.
        for (int rule : facts.rulesOf[static_cast<std::size_t>(symbol)])
          changed |= merge(lookaheads[s][indexOf(items, LalrItem{rule, 0})], follow);
      }
    }
  }
  return lookaheads;
}

// Chooses the state's reductions and reports what the choice cannot settle.
static void decide(const LalrGrammar& grammar, int number, LalrState& state,
                   std::vector<std::string>& errors) {
  const std::string where = "state " + std::to_string(number) + ": ";
  TerminalSet shifted;
  // Gotos on nonterminals are left out, as they happen after a reduction and never compete for a
  // lookahead.
  for (const auto& [symbol, target] : state.transitions) {
    if (isTerminal(grammar, symbol))
      shifted.set(static_cast<std::size_t>(symbol));
  }
  for (const LalrReduction& reduction : state.reductions) {
    // With lookaheads {2, 5} and shifts on {5, 6}, terminal 5 is reported. The choice of rules
    // below still goes ahead.
    const TerminalSet both = reduction.lookaheads & shifted;
    if (both.any())
      errors.push_back(where + "shift/reduce conflict between " +
                       ruleText(grammar, reduction.rule) + " and shifting " +
                       terminalList(grammar, both));
  }
  if (state.reductions.empty())
    return;
  if (state.reductions.size() == 1) {
    state.defaultRule = state.reductions[0].rule;
    return;
  }
  // A state has room for one default rule and one lookahead rule, so a third completed rule cannot
  // be expressed. Both fields then stay -1.
  if (state.reductions.size() > 2) {
    std::string rules;
    for (const LalrReduction& reduction : state.reductions) {
      rules += ' ';
      rules += std::to_string(reduction.rule);
    }
    errors.push_back(where + "reduce/reduce conflict between the rules" + rules);
    return;
  }
  const LalrReduction* specific = &state.reductions[0];
  const LalrReduction* general = &state.reductions[1];
  // Swaps only the pointers, so the reductions stay in rule order. With lookaheads {5, 7} for the
  // first and {3} for the second, the second becomes specific: it is reduced on 3 and the first
  // otherwise.
  if (specific->lookaheads.count() > general->lookaheads.count())
    std::swap(specific, general);
  if (specific->lookaheads.count() == general->lookaheads.count()) {
    errors.push_back(where + "reduce/reduce conflict between " + ruleText(grammar, specific->rule) +
                     " and " + ruleText(grammar, general->rule) + ", with as many lookaheads each");
    return;
  }
  // Ties have already returned, so only the specific rule can be empty here. An empty mask would
  // never select it.
  if (specific->lookaheads.none()) {
    errors.push_back(where + ruleText(grammar, specific->rule) + " can never be reduced");
    return;
  }
  state.defaultRule = general->rule;
  state.lookaheadRule = specific->rule;
  state.lookaheadTerminals = specific->lookaheads;
}

LalrTables generateLalrTables(const LalrGrammar& grammar) {
  LalrTables tables;
  checkGrammar(grammar, tables.errors);
  if (!tables.errors.empty())
    return tables;
  const GrammarFacts facts = analyse(grammar);
  const Automaton automaton = buildLr0(grammar, facts);
  const std::vector<std::vector<TerminalSet>> lookaheads =
      computeLookaheads(grammar, facts, automaton);
  for (std::size_t s = 0; s < automaton.items.size(); ++s) {
    LalrState state;
    state.kernel = automaton.kernels[s];
    state.transitions = automaton.transitions[s];
    const std::vector<LalrItem>& items = automaton.items[s];
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Items are sorted by rule, so reductions come out in rule order, each with the lookahead
      // set at the same index.
      if (items[i].dot == ruleLength(grammar, items[i].rule))
        state.reductions.push_back(LalrReduction{items[i].rule, lookaheads[s][i]});
    }
    // Reads the transitions and reductions filled in above, so it has to run after them and before
    // the state is moved away.
    decide(grammar, static_cast<int>(s), state, tables.errors);
    tables.states.push_back(std::move(state));
  }
  return tables;
}

std::string describeItem(const LalrGrammar& grammar, const LalrItem& item) {
  const LalrGrammar::Rule& rule = grammar.rules[static_cast<std::size_t>(item.rule)];
  std::string text = grammar.symbolNames[static_cast<std::size_t>(rule.lhs)] + " ->";
  // Runs one step past the last symbol so that a dot at the end is printed too. A dot of -1
  // converts to a huge value that no k equals, giving the plain rule without a dot.
  for (std::size_t k = 0; k <= rule.rhs.size(); ++k) {
    if (k == static_cast<std::size_t>(item.dot))
      text += " .";
    if (k == rule.rhs.size())
      break;
    const int symbol = rule.rhs[k];
    const std::string& name = grammar.symbolNames[static_cast<std::size_t>(symbol)];
    text += isTerminal(grammar, symbol) ? " \"" + name + "\"" : " " + name;
  }
  return text;
}

} // namespace zelk
