#include "frontend/grammar.h"

#include <algorithm>
#include <iterator>

namespace zelk {

using enum Nonterminal;
using grammar::rules;

constexpr const char* nonterminalNames[] = {
    // clang-format off
    "goal", "operand", "address", "force", "struct_end", "struct_head", "field_lines", "field",
    "byte_list", "byte_item", "word_list", "expr", "or_expr", "and_expr", "bitor_expr",
    "xor_expr", "bitand_expr", "eq_expr", "rel_expr", "shift_expr", "add_expr", "mul_expr",
    "unary_expr", "primary",
    // clang-format on
};

static_assert(std::size(rules) == grammarRuleCount);
static_assert(std::size(nonterminalNames) == nonterminalCount);
static_assert(static_cast<int>(Primary) == grammarSymbolCount - 1);
// The parser keeps a rule's lookahead terminals as bits of one 64-bit word.
static_assert(terminalCount <= 64);

// A rule's right-hand symbols are grammar symbols, packed at the front, and only rule 0 accepts.
static constexpr bool wellFormed(const GrammarRule& rule, int number) {
  const int length = rule.length();
  for (int i = 0; i < maxRuleLength; ++i) {
    const int symbol = rule.rhs[i].code;
    if (i < length && (symbol < 0 || symbol >= grammarSymbolCount))
      return false;
    if (i >= length && symbol != -1)
      return false;
  }
  return (rule.action == Action::Accept) == (number == 0);
}

static constexpr bool allWellFormed() {
  for (int i = 0; i < grammarRuleCount; ++i) {
    if (!wellFormed(rules[i], i))
      return false;
  }
  return true;
}
static_assert(allWellFormed());

// The goal is the left-hand side of rule 0 alone and appears on no right-hand side: acceptance
// is the reduction of rule 0, never a goto on the goal.
static constexpr bool goalOnlyInRuleZero() {
  for (int i = 0; i < grammarRuleCount; ++i) {
    if ((rules[i].lhs == Goal) != (i == 0))
      return false;
    for (const GrammarSymbol& symbol : rules[i].rhs) {
      if (symbol.code == GrammarSymbol(Goal).code)
        return false;
    }
  }
  return true;
}
static_assert(goalOnlyInRuleZero());

// Each nonterminal's rules stand together, in the order of the nonterminals.
static_assert(std::is_sorted(std::begin(rules), std::end(rules),
                             [](const GrammarRule& a, const GrammarRule& b) {
                               return a.lhs < b.lhs;
                             }));

std::span<const GrammarRule, grammarRuleCount> grammarRules() {
  return std::span<const GrammarRule, grammarRuleCount>(rules);
}

const char* grammarSymbolName(int symbol) {
  if (symbol >= 0 && symbol < terminalCount)
    return tokenNames[symbol];
  if (symbol >= terminalCount && symbol < grammarSymbolCount)
    return nonterminalNames[symbol - terminalCount];
  return "?";
}

} // namespace zelk
