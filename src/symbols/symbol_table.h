#pragma once

#include "core/error_code.h"
#include "host/huge_memory.h"
#include "symbols/record_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

/// The error a definer reports for a result: 17 when already fixed, 18 for a phase error.
constexpr ErrorCode definitionError(DefineResult result) {
  switch (result) {
  case DefineResult::Done:
    return ErrorCode::None;
  case DefineResult::AlreadyFixed:
    return ErrorCode::RedefinitionOfLabel;
  case DefineResult::PhaseError:
    return ErrorCode::PhaseError;
  }
  return ErrorCode::None;
}

/// One name the assembler knows; records never move once created.
struct Symbol {
  const char* name = nullptr; ///< NUL-terminated copy of the name; shortName when it fits
  SymbolKind kind = SymbolKind::Undefined;
  std::uint8_t flags = 0; ///< size class (bits 0-2), section (4-6), long value (7)
  std::int32_t value = 0; ///< the value; for Undefined the main-file line of the first use
  char shortName[8] = {}; ///< a name of up to seven characters, kept in the record itself
};

/// Orders names by the symbol collation: '.' < 'A' < 'a' < 'B' ... < 'z' < '0'..'9' < '?' < '_'.
int compareNames(const char* a, const char* b);

/// Copies of names, NUL-terminated, packed into large blocks that are never freed.
class NameArena {
public:
  /// A NUL-terminated copy of text that lives as long as the arena; throws std::bad_alloc.
  const char* store(std::string_view text);

private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr; ///< the free space of the current block
  std::size_t left_ = 0; ///< bytes left in the current block
};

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
  /// The symbol with exactly this name, or nullptr.
  const Symbol* find(std::string_view name) const;
  /// Starts to fetch the slot where the search for name begins, for a definition of name in
  /// pass 1 that comes after other work (pass 2 finds most definitions without the slots).
  void prefetch(std::string_view name) const;
  /// The lexer's look-up of a name in an operand. A name not yet known is entered as
  /// Undefined with mainLine, except in a conditional directive, where it is Fixed 0 and
  /// nothing is entered. A new name is entered alike in either pass.
  OperandLookup lookupOperand(std::string_view name, bool inConditional, std::uint32_t mainLine,
                              int pass);
  /// Visits every symbol once, in collation order, as visit(Symbol&).
  template <typename Visitor> void forEachInOrder(Visitor&& visit) {
    forEachInOrder([](const Symbol&) { return true; }, visit);
  }
  /// Visits the symbols for which keep(const Symbol&) is true, in collation order, as
  /// visit(Symbol&); only those are sorted.
  template <typename Filter, typename Visitor> void forEachInOrder(Filter&& keep, Visitor&& visit) {
    // Counted first, so that the order takes no more memory than it holds.
    std::size_t kept = 0;
    records_.forEach([&](const Symbol& symbol, std::uint32_t) { kept += keep(symbol) ? 1 : 0; });
    std::vector<OrderEntry> order;
    order.reserve(kept);
    records_.forEach([&](const Symbol& symbol, std::uint32_t index) {
      if (keep(symbol))
        order.push_back(orderEntry(index));
    });
    sortInOrder(order);
    for (const OrderEntry& entry : order)
      visit(records_[entry.index]);
  }
  /// Number of symbols.
  std::size_t size() const { return records_.size(); }
  /// Whether define and lookupOperand try the record they predict before they search (the
  /// default), or always search.
  void setPredicting(bool predicting) { predicting_ = predicting; }

  /// Stores text as the macro body of symbol, replacing any earlier body.
  void setBody(Symbol& symbol, std::string text);
  /// The macro body of symbol, or nullptr. Holding it keeps the text alive across a
  /// redefinition of the macro.
  std::shared_ptr<const std::string> body(const Symbol& symbol) const;

private:
  /// A name as stored, its 32-bit hash, its first eight bytes as a word (zero beyond its end)
  /// and whether it is free of control characters.
  struct Key {
    std::string_view text;
    std::uint64_t head;
    std::uint32_t hash;
    bool plain;
  };
  /// Where a probe ended: the slot, and the record it holds (nullptr for an empty slot).
  struct Probe {
    std::uint32_t* slot;
    Symbol* symbol;
  };
  /// The key of a name: the name cut at its first NUL (the stored copy ends there) and its hash;
  /// word is the name's bytes as one word when it has one to seven, else 0.
  static Key makeKey(std::string_view name, std::uint64_t word);
  /// The same for any name: long, or holding NUL or control characters.
  static Key makeAnyKey(std::string_view name);
  /// Whether the record's name collates equal to name; word as for makeKey.
  static bool isNamed(const Symbol& symbol, std::string_view name, std::uint64_t word);
  /// Whether the record's name collates equal to the key's.
  static bool matches(const Symbol& symbol, const Key& key);
  /// Notes, in pass 1, the record an operand look-up found (noRecord: none).
  void followed(int pass, std::uint32_t index);
  /// The slot that holds key's record, or the empty slot where it would go; the table has slots.
  Probe probe(const Key& key) const;
  /// The record of name for a definition, entered as Undefined when there is none.
  Symbol& recordToDefine(std::string_view name);
  /// A new record for key, kind Undefined, value 0, flags 0; slot is where probe(key) ended.
  Symbol& enter(const Key& key, std::uint32_t* slot);
  /// The record number that a full slot holds.
  std::uint32_t indexIn(std::uint32_t entry) const {
    return (entry & static_cast<std::uint32_t>(slotMask_)) - 1;
  }
  /// Doubles the slots and places every record again by its kept hash; no record is read.
  void grow();
  /// A record number with the collated values of its name's first four characters, which
  /// decide most comparisons without reading the name.
  struct OrderEntry {
    std::uint32_t prefix;
    std::uint32_t index;
  };
  /// The entry of a record for sorting.
  OrderEntry orderEntry(std::uint32_t index) const;
  /// Sorts entries by compareNames of their records.
  void sortInOrder(std::vector<OrderEntry>& order) const;

  RecordPool<Symbol> records_;
  NameArena names_;
  /// Open addressing with linear probing over slotMask_ + 1 slots (a power of two), where the
  /// probe for a name starts at the low bits of its 32-bit hash. A slot is 0 when empty;
  /// otherwise its low bits (slotMask_) hold the record number + 1 and the bits above them the
  /// same bits of the name's hash, which tell most other names apart without reading a record.
  struct FreeSlots {
    std::size_t hugeBytes; ///< the size given to allocateHuge; 0 for calloc's memory
    void operator()(std::uint32_t* slots) const {
      if (hugeBytes != 0)
        releaseHuge(slots, hugeBytes);
      else
        std::free(slots);
    }
  };
  using Slots = std::unique_ptr<std::uint32_t[], FreeSlots>;
  /// count empty slots; throws std::bad_alloc. They come from the system already zero, so
  /// they are not cleared a second time; slots of a megabyte or more in huge pages.
  static Slots emptySlots(std::size_t count);
  static constexpr std::size_t firstSlots = 1024;
  Slots slots_ = emptySlots(firstSlots);
  std::size_t slotMask_ = firstSlots - 1;
  /// The hash of each record's name, by record number, so that growing reads no record.
  std::vector<std::uint32_t> hashes_;
  /// The records that the operand look-ups of pass 1 found, in their order, and the next one
  /// pass 2 tries: as long as pass 2 reads the same operands, each look-up finds its record
  /// there, without a search. A look-up that finds another name searches as usual.
  static constexpr std::uint32_t noRecord = 0xffffffff;
  static constexpr std::size_t maxTrail = std::size_t{1} << 22;
  static constexpr std::size_t trailLookAhead = 4;
  std::vector<std::uint32_t> operandTrail_;
  std::size_t trailNext_ = 0;
  /// The record after the one defined last. The second pass defines the names in the order
  /// the first pass entered most of them, so this record is tried before the slots.
  std::uint32_t nextToDefine_ = 0;
  bool predicting_ = true;
  std::unordered_map<const Symbol*, std::shared_ptr<const std::string>> bodies_;
};

} // namespace zelk
