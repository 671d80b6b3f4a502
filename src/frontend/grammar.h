#pragma once

#include "frontend/actions.h"
#include "frontend/tokens.h"

#include <cstdint>
#include <span>

namespace zelk {

/// The nonterminals of the operand grammar, numbered after the terminals.
enum class Nonterminal : std::int16_t {
  Goal = terminalCount,
  Operand,
  Address,
  Force,
  StructEnd,
  StructHead,
  FieldLines,
  Field,
  ByteList,
  ByteItem,
  WordList,
  Expr,
  OrExpr,
  AndExpr,
  BitorExpr,
  XorExpr,
  BitandExpr,
  EqExpr,
  RelExpr,
  ShiftExpr,
  AddExpr,
  MulExpr,
  UnaryExpr,
  Primary,
};

/// Number of nonterminals.
constexpr int nonterminalCount = 24;
/// Number of grammar symbols: terminals 0 to 53, then the nonterminals.
constexpr int grammarSymbolCount = terminalCount + nonterminalCount;
/// Number of rules; rule 0 is the accepting rule.
constexpr int grammarRuleCount = 84;
/// Most symbols on the right-hand side of a rule.
constexpr int maxRuleLength = 6;

/// A grammar symbol: a terminal's token code or a nonterminal's number; -1 for none.
struct GrammarSymbol {
  std::int16_t code = -1;

  constexpr GrammarSymbol() = default;
  constexpr GrammarSymbol(Token token) : code(static_cast<std::int16_t>(token)) {}
  constexpr GrammarSymbol(Nonterminal nonterminal) : code(static_cast<std::int16_t>(nonterminal)) {}
};

/// One rule: its left-hand side, its right-hand symbols, and the action run when it is reduced.
struct GrammarRule {
  Nonterminal lhs;
  GrammarSymbol rhs[maxRuleLength]; ///< the symbols in order, the unused places none
  Action action;
  std::int16_t argument;

  /// Number of right-hand symbols.
  constexpr int length() const {
    int count = 0;
    while (count < maxRuleLength && rhs[count].code >= 0)
      ++count;
    return count;
  }
};

/// The rules of the operand grammar, indexed by rule number.
std::span<const GrammarRule, grammarRuleCount> grammarRules();

/// The name of a grammar symbol: the token name of a terminal ("<newline>", "+") or the
/// nonterminal's name ("expr"); "?" for a code that is neither.
const char* grammarSymbolName(int symbol);

/// Marks a table entry that names no rule.
constexpr std::int16_t noRule = -1;

/// One transition of the operand parser's automaton: a shift on a terminal or a goto on a
/// nonterminal.
struct ParseTransition {
  std::int16_t symbol;
  std::uint8_t target;
};

/// A rule as the parser reduces it: the nonterminal it makes, the states it pops, and whether
/// its reduction runs an action.
struct ParseRule {
  std::int16_t lhs;
  std::uint8_t length;
  bool hasAction;
};

/// One state of the automaton: its transitions, sorted by symbol, and its reductions.
struct ParseState {
  std::uint16_t firstTransition;  ///< index of the first transition in the transition list
  std::uint8_t transitionCount;   ///< number of transitions
  std::int16_t defaultRule;       ///< rule reduced on a lookahead that is not shifted, or noRule
  std::int16_t lookaheadRule;     ///< rule reduced on the terminals below instead, or noRule
  std::uint64_t lookaheadSymbols; ///< the terminals of lookaheadRule, bit n for token code n
};

} // namespace zelk
