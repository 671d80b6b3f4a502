#include "symbols/symbol_table.h"

#include <algorithm>
#include <array>

namespace zelk {

namespace {

// The collation: letters before digits, each upper-case letter just before its lower-case one.
constexpr std::array<std::uint8_t, 256> makeCollation() {
  std::array<std::uint8_t, 256> map{};
  for (int c = 0; c < 256; ++c) {
    int mapped = c;
    if (c >= 0x01 && c <= 0x1f)
      mapped = 0x01;
    else if (c >= '0' && c <= '9')
      mapped = 0x64 + (c - '0');
    else if (c >= 0x3a && c <= 0x40)
      mapped = 0x6e + (c - 0x3a);
    else if (c >= 'A' && c <= 'Z')
      mapped = 0x30 + 2 * (c - 'A');
    else if (c >= 0x5b && c <= 0x60)
      mapped = 0x75 + (c - 0x5b);
    else if (c >= 'a' && c <= 'z')
      mapped = 0x31 + 2 * (c - 'a');
    map[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(mapped);
  }
  return map;
}

constexpr std::array<std::uint8_t, 256> collation = makeCollation();

} // namespace

int compareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = collation[static_cast<unsigned char>(*a)];
    int y = collation[static_cast<unsigned char>(*b)];
    if (x != y)
      return x - y;
    if (x == 0)
      return 0;
  }
}

Symbol& SymbolTable::enter(std::string_view name) {
  const std::string& copy = names_.emplace_back(name);
  Symbol& symbol = records_.emplace_back();
  symbol.name = copy.c_str();
  index_.emplace(std::string_view(copy), &symbol);
  return symbol;
}

DefineResult SymbolTable::define(std::string_view name, std::int32_t value, SymbolKind kind,
                                 std::uint8_t flags, int pass) {
  Symbol* symbol = find(name);
  if (symbol == nullptr) {
    symbol = &enter(name);
  } else if (symbol->kind == SymbolKind::Fixed) {
    if (pass == 1)
      return DefineResult::AlreadyFixed;
    return symbol->value == value ? DefineResult::Done : DefineResult::PhaseError;
  }
  symbol->value = value;
  symbol->kind = kind;
  symbol->flags = flags;
  return DefineResult::Done;
}

Symbol* SymbolTable::find(std::string_view name) {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : found->second;
}

SymbolTable::OperandLookup SymbolTable::lookupOperand(std::string_view name, bool inConditional,
                                                      std::uint32_t mainLine, int pass) {
  if (Symbol* symbol = find(name))
    return {symbol->kind, symbol->value};
  if (inConditional)
    return {SymbolKind::Fixed, 0};
  (void)define(name, static_cast<std::int32_t>(mainLine), SymbolKind::Undefined, 0, pass);
  return {SymbolKind::Undefined, 0};
}

std::vector<Symbol*> SymbolTable::sortedSymbols() {
  std::vector<Symbol*> sorted;
  sorted.reserve(records_.size());
  for (Symbol& symbol : records_)
    sorted.push_back(&symbol);
  std::sort(sorted.begin(), sorted.end(),
            [](const Symbol* a, const Symbol* b) { return compareNames(a->name, b->name) < 0; });
  return sorted;
}

} // namespace zelk
