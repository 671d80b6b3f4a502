#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelk {

/// What a symbol is.
enum class SymbolKind : std::uint8_t { Undefined = 10, Fixed = 11, Variable = 12, Macro = 13 };

/// The outcome of SymbolTable::define.
enum class DefineResult : std::uint8_t { Done, AlreadyFixed, PhaseError };

/// One name the assembler knows; records never move once created.
struct Symbol {
  const char* name = nullptr;              ///< NUL-terminated copy of the name
  std::shared_ptr<const std::string> body; ///< a macro's body text
  SymbolKind kind = SymbolKind::Undefined;
  std::uint8_t flags = 0; ///< size class (bits 0-2), section (4-6), long value (7)
  std::int32_t value = 0; ///< the value; for Undefined the main-file line of the first use
};

/// Orders names by the symbol collation: '.' < 'A' < 'a' < 'B' ... < 'z' < '0'..'9' < '?' < '_'.
int compareNames(const char* a, const char* b);

/// Every name besides mnemonics and directives, for the whole run.
class SymbolTable {
public:
  /// A symbol's kind and value as an operand sees it.
  struct OperandLookup {
    SymbolKind kind;
    std::int32_t value;
  };

  /// Defines or updates name; see DefineResult. pass is 1 or 2.
  DefineResult define(std::string_view name, std::int32_t value, SymbolKind kind,
                      std::uint8_t flags, int pass);
  /// The symbol with exactly this name, or nullptr.
  Symbol* find(std::string_view name);
  /// The lexer's look-up of a name in an operand. A name not yet known is entered as
  /// Undefined with mainLine, except in a conditional directive, where it is Fixed 0 and
  /// nothing is entered.
  OperandLookup lookupOperand(std::string_view name, bool inConditional, std::uint32_t mainLine,
                              int pass);
  /// Visits every symbol in collation order.
  template <typename Visitor> void forEachInOrder(Visitor&& visit) {
    for (Symbol* symbol : sortedSymbols())
      visit(*symbol);
  }
  /// Number of symbols.
  std::size_t size() const { return records_.size(); }

private:
  std::vector<Symbol*> sortedSymbols();
  Symbol& enter(std::string_view name);

  std::deque<Symbol> records_;
  std::deque<std::string> names_;
  std::unordered_map<std::string_view, Symbol*> index_;
};

} // namespace zelk
