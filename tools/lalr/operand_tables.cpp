#include "lalr/operand_tables.h"

#include "frontend/grammar.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace zelk {

LalrGrammar operandGrammar() {
  LalrGrammar grammar;
  grammar.terminalCount = terminalCount;
  for (int symbol = 0; symbol < grammarSymbolCount; ++symbol)
    grammar.symbolNames.emplace_back(grammarSymbolName(symbol));
  for (const GrammarRule& rule : grammarRules()) {
    LalrGrammar::Rule converted{static_cast<int>(rule.lhs), {}};
    for (int k = 0; k < rule.length(); ++k)
      converted.rhs.push_back(rule.rhs[k].code);
    grammar.rules.push_back(std::move(converted));
  }
  return grammar;
}

// The number right-aligned in width places.
static std::string padded(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
}

// A rule number, or noRule, right-aligned in the width of noRule.
static std::string ruleName(int rule) {
  const std::string name = rule < 0 ? "noRule" : std::to_string(rule);
  return std::string(name.size() < 6 ? 6 - name.size() : 0, ' ') + name;
}

static std::string hexMask(const TerminalSet& terminals) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "0x%016" PRIx64,
                static_cast<std::uint64_t>(terminals.to_ullong()));
  return digits;
}

// The parser keeps targets in 8 bits and transition positions in 16.
static void checkSizes(const LalrTables& tables, std::vector<std::string>& errors) {
  if (tables.states.size() > std::numeric_limits<std::uint8_t>::max() + 1u)
    errors.push_back(std::to_string(tables.states.size()) +
                     " states do not fit the parser's tables");
  std::size_t transitions = 0;
  for (const LalrState& state : tables.states) {
    if (state.transitions.size() > std::numeric_limits<std::uint8_t>::max())
      errors.push_back("a state has too many transitions for the parser's tables");
    transitions += state.transitions.size();
  }
  if (transitions > std::numeric_limits<std::uint16_t>::max())
    errors.push_back(std::to_string(transitions) + " transitions do not fit the parser's tables");
}

static void appendTransitions(const LalrTables& tables, std::string& text) {
  constexpr std::size_t lineLimit = 100;
  const std::string continuation(13, ' ');
  text += "constexpr ParseTransition parseTransitions[parseTransitionCount] = {\n";
  for (std::size_t s = 0; s < tables.states.size(); ++s) {
    std::string line = "    /* " + padded(s, 3) + " */";
    for (const auto& [symbol, target] : tables.states[s].transitions) {
      const std::string entry =
          " {" + std::to_string(symbol) + ", " + std::to_string(target) + "},";
      if (line.size() + entry.size() > lineLimit) {
        text += line + "\n";
        line = continuation;
      }
      line += entry;
    }
    text += line + "\n";
  }
  text += "};\n\n";
}

static void appendStates(const LalrGrammar& grammar, const LalrTables& tables, std::string& text) {
  text += "constexpr ParseState parseStates[parseStateCount] = {\n";
  std::size_t first = 0;
  for (std::size_t s = 0; s < tables.states.size(); ++s) {
    const LalrState& state = tables.states[s];
    const std::string number = std::to_string(s) + ": ";
    for (std::size_t k = 0; k < state.kernel.size(); ++k) {
      text += "    // " + (k == 0 ? number : std::string(number.size(), ' '));
      text += describeItem(grammar, state.kernel[k]) + "\n";
    }
    text += "    {" + padded(first, 4) + ", " + padded(state.transitions.size(), 2) + ", " +
            ruleName(state.defaultRule) + ", " + ruleName(state.lookaheadRule) + ", " +
            hexMask(state.lookaheadTerminals) + "},\n";
    first += state.transitions.size();
  }
  text += "};\n";
}

// The left-hand side and the length of every rule, and whether it has an action: what the
// driving loop needs to reduce.
static void appendRules(const LalrGrammar& grammar, std::string& text) {
  text += "constexpr ParseRule parseRules[parseRuleCount] = {\n";
  for (std::size_t r = 0; r < grammar.rules.size(); ++r) {
    const LalrGrammar::Rule& rule = grammar.rules[r];
    const bool hasAction = grammarRules()[r].action != Action::None;
    text += "    /* " + padded(r, 2) + " */ {" + padded(static_cast<std::size_t>(rule.lhs), 2) +
            ", " + std::to_string(rule.rhs.size()) + ", " + (hasAction ? " true" : "false") +
            "}, // " + describeItem(grammar, LalrItem{static_cast<int>(r), -1}) + "\n";
  }
  text += "};\n";
}

OperandTables generateOperandTables() {
  OperandTables result;
  const LalrGrammar grammar = operandGrammar();
  result.tables = generateLalrTables(grammar);
  result.errors = result.tables.errors;
  checkSizes(result.tables, result.errors);
  if (!result.errors.empty())
    return result;

  std::size_t transitions = 0;
  for (const LalrState& state : result.tables.states)
    transitions += state.transitions.size();
  std::string& text = result.text;
  text += "// Generated by tools/lalr/lalrgen from src/frontend/grammar.cpp; do not edit.\n";
  text += "// clang-format off\n\n";
  text +=
      "// The LALR(1) automaton of the operand grammar. A transition {symbol, target} is a shift\n"
      "// on a terminal (its token code) or a goto on a nonterminal (numbered after the\n"
      "// terminals). A state holds its range of transitions, sorted by symbol, the rule it\n"
      "// reduces on any other lookahead, and the rule it reduces instead when the lookahead is\n"
      "// one of the terminals of the mask (bit n for token code n). The comment above a state\n"
      "// shows its kernel items. A rule is reduced by popping its length of states and taking\n"
      "// the goto on its left-hand side; a rule without an action only changes the state.\n\n";
  text += "constexpr int parseRuleCount = " + std::to_string(grammar.rules.size()) + ";\n";
  text += "constexpr int parseStateCount = " + std::to_string(result.tables.states.size()) + ";\n";
  text += "constexpr int parseTransitionCount = " + std::to_string(transitions) + ";\n\n";
  appendTransitions(result.tables, text);
  appendStates(grammar, result.tables, text);
  text += "\n";
  appendRules(grammar, text);
  text += "\n// clang-format on\n";
  return result;
}

} // namespace zelk
