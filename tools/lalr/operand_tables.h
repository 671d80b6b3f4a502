#pragma once

#include "lalr/lalr.h"

#include <string>
#include <vector>

namespace zelk {

/// Where the operand parser's tables are committed, relative to the source tree.
inline constexpr const char* parseTablesPath = "src/frontend/parse_tables.inc";

/// The operand grammar (frontend/grammar.h) in the generator's form.
LalrGrammar operandGrammar();

/// The operand parser's automaton and the text of its tables file.
struct OperandTables {
  LalrTables tables;
  std::string text;                ///< the tables file; empty when there are errors
  std::vector<std::string> errors; ///< conflicts, and tables too big for the parser's types
};

/// Generates the operand parser's tables from the grammar.
OperandTables generateOperandTables();

} // namespace zelk
