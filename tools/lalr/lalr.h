#pragma once

#include <bitset>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

/// Most terminals a grammar may have: a rule's lookahead terminals fit one 64-bit word.
constexpr int maxLalrTerminals = 64;

/// A set of terminals, bit n for terminal n.
using TerminalSet = std::bitset<maxLalrTerminals>;

/// A grammar for the table generator. Symbols 0 to terminalCount-1 are terminals, the rest up to
/// symbolNames.size() nonterminals. Rule 0 is the start: its left-hand side is the goal, and its
/// reduction is acceptance, so no start rule is added above it.
struct LalrGrammar {
  struct Rule {
    int lhs;
    std::vector<int> rhs;
  };
  int terminalCount = 0;
  std::vector<std::string> symbolNames; ///< one per symbol, for messages and dumps
  std::vector<Rule> rules;
};

/// A rule with a dot before its right-hand symbol number dot.
struct LalrItem {
  int rule;
  int dot;
  friend auto operator<=>(const LalrItem&, const LalrItem&) = default;
};

/// A completed rule of a state and the terminals that may follow it there.
struct LalrReduction {
  int rule;
  TerminalSet lookaheads;
};

/// One state of the automaton with its parse decisions.
struct LalrState {
  std::vector<LalrItem> kernel;                 ///< sorted
  std::vector<std::pair<int, int>> transitions; ///< (symbol, target state), sorted by symbol
  std::vector<LalrReduction> reductions;        ///< every completed rule, by rule number
  int defaultRule = -1;                         ///< reduced whatever the lookahead, unless shifted
  int lookaheadRule = -1;                       ///< reduced on lookaheadTerminals instead
  TerminalSet lookaheadTerminals;
};

/// The LALR(1) automaton of a grammar and its parse decisions.
struct LalrTables {
  std::vector<LalrState> states;   ///< state 0 is the start state
  std::vector<std::string> errors; ///< faults of the grammar and unresolved conflicts
};

/// Builds the LR(0) automaton from rule 0, computes the LALR(1) lookaheads of its completed
/// rules and decides each state's reductions: a single completed rule is the default reduction;
/// of two, the one with fewer lookaheads is reduced on those and the other is the default. A
/// lookahead that could be shifted as well, a tie between two completed rules, or three of them
/// are conflicts, listed in errors.
LalrTables generateLalrTables(const LalrGrammar& grammar);

/// The text of an item: `lhs -> a . b`.
std::string describeItem(const LalrGrammar& grammar, const LalrItem& item);

} // namespace zelk
