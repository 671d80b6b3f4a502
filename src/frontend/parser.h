#pragma once

#include "core/error_code.h"
#include "frontend/direct_operand.h"
#include "frontend/tokens.h"

#include <optional>

namespace zelk {

struct Assembler;

/// What the parser's driving loop calls out to: a run reads the lexer and runs the semantic
/// actions; a test gives a token list and watches the reductions.
class ParserHooks {
public:
  /// Returns the next token.
  virtual Token next(Assembler& as) = 0;
  /// Called for every rule reduced except rule 0 (acceptance): runs the rule's action and
  /// returns its result.
  virtual ErrorCode reduce(Assembler& as, int rule);

protected:
  ~ParserHooks() = default;
};

/// Parses the operand whose kind is the lexer's pending token with the automaton; true when it
/// was accepted, false when it was not (the error has been reported).
bool parseByAutomaton(Assembler& as);

/// Parses the operand whose kind is the lexer's pending token; true when it was accepted,
/// false when it was not (the error has been reported). The common shapes are parsed directly;
/// inline, as nearly every statement calls it.
inline bool parseOperand(Assembler& as) {
  if (const std::optional<bool> direct = parseDirectOperand(as))
    return *direct;
  return parseByAutomaton(as);
}

/// Parses an operand whose tokens, the operand kind first, come from hooks; returns
/// ErrorCode::None when it was accepted, otherwise the error, which has been reported.
ErrorCode parseOperandWith(Assembler& as, ParserHooks& hooks);

} // namespace zelk
