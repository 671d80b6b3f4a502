#include "symbols/symbol_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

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

constexpr std::size_t nameBlockBytes = 64 * 1024;
// A name longer than this gets a block of its own rather than wasting the rest of a block.
constexpr std::size_t ownBlockBytes = nameBlockBytes / 8;
constexpr unsigned firstSlotBits = 10;
// Beyond this the slots alone would take gigabytes; a slot keeps at least two bits of tag.
constexpr unsigned maxSlotBits = 30;

// Names are equal when the collation finds them equal, so that the table holds exactly the
// names that the collation tells apart (the control characters all collate alike).
std::uint8_t collated(char c) { return collation[static_cast<unsigned char>(c)]; }

constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

// A name's hash is FNV-1a over its collated bytes, finished by a multiply-xorshift so that both
// the low bits (the slot) and the high bits (the tag) depend on every byte.
std::uint64_t finishHash(std::uint64_t hash) {
  hash ^= hash >> 32;
  hash *= 0xd6e8feb86659fd93ULL;
  hash ^= hash >> 32;
  return hash;
}

std::uint64_t hashStoredName(const char* name) {
  std::uint64_t hash = fnvOffset;
  for (; *name != '\0'; ++name)
    hash = (hash ^ collated(*name)) * fnvPrime;
  return finishHash(hash);
}

// The top 32 - slotBits bits of the hash, placed above the record number of a slot.
std::uint32_t tagOf(std::uint64_t hash, unsigned slotBits) {
  return static_cast<std::uint32_t>(hash >> (32 + slotBits)) << slotBits;
}

// Whether the stored NUL-terminated name equals text up to text's first NUL, where the stored
// copy of text would end. Equal bytes need no collation.
bool sameName(const char* stored, std::string_view text) {
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '\0'; ++i) {
    if (stored[i] != text[i] && collated(stored[i]) != collated(text[i]))
      return false;
  }
  return stored[i] == '\0';
}

// Six hundred thousand records must fit in a few megabytes. A short name is read with its
// record, from the same cache line, and takes no room in the arena.
static_assert(sizeof(Symbol) <= 24);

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

const char* NameArena::store(std::string_view text) {
  std::size_t bytes = text.size() + 1;
  char* copy = nullptr;
  if (bytes > ownBlockBytes) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    copy = blocks_.back().get();
  } else {
    if (bytes > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(nameBlockBytes));
      next_ = blocks_.back().get();
      left_ = nameBlockBytes;
    }
    copy = next_;
    next_ += bytes;
    left_ -= bytes;
  }
  if (!text.empty())
    std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

SymbolTable::Key SymbolTable::makeKey(std::string_view name) {
  std::uint64_t hash = fnvOffset;
  std::size_t length = 0;
  for (; length < name.size() && name[length] != '\0'; ++length)
    hash = (hash ^ collated(name[length])) * fnvPrime;
  return {name.substr(0, length), finishHash(hash)};
}

Symbol& SymbolTable::recordIn(std::uint32_t entry) {
  return records_[(entry & (slots_.size() - 1)) - 1];
}

const Symbol& SymbolTable::recordIn(std::uint32_t entry) const {
  return records_[(entry & (slots_.size() - 1)) - 1];
}

const std::uint32_t* SymbolTable::probe(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tagOf(key.hash, slotBits_);
  for (std::size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
    std::uint32_t entry = slots_[slot];
    if (entry == 0)
      return &slots_[slot];
    if ((entry & ~mask) == tag && sameName(recordIn(entry).name, key.text))
      return &slots_[slot];
  }
}

std::uint32_t* SymbolTable::probe(const Key& key) {
  if (slots_.empty())
    grow();
  return const_cast<std::uint32_t*>(std::as_const(*this).probe(key));
}

void SymbolTable::grow() {
  unsigned bits = slots_.empty() ? firstSlotBits : slotBits_ + 1;
  if (bits > maxSlotBits)
    throw std::bad_alloc();
  std::vector<std::uint32_t> slots(std::size_t{1} << bits, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t index = 0; index < records_.size(); ++index) {
    std::uint64_t hash = hashStoredName(records_[index].name);
    std::size_t slot = hash & mask;
    while (slots[slot] != 0)
      slot = (slot + 1) & mask;
    slots[slot] = tagOf(hash, bits) | (index + 1);
  }
  slots_ = std::move(slots);
  slotBits_ = bits;
}

Symbol& SymbolTable::enter(const Key& key, std::uint32_t* slot) {
  // Keep the load below 5/8, so that a probe usually ends at its first or second slot. The
  // record numbers + 1 then always fit below the tag.
  if (8 * (static_cast<std::size_t>(records_.size()) + 1) > 5 * slots_.size()) {
    grow();
    slot = probe(key);
  }
  // Everything that can run out of memory comes before the table changes.
  const bool isShort = key.text.size() < sizeof(Symbol::shortName);
  const char* copy = isShort ? nullptr : names_.store(key.text);
  Symbol& symbol = records_.take();
  if (isShort) {
    for (std::size_t i = 0; i < key.text.size() && i + 1 < sizeof symbol.shortName; ++i)
      symbol.shortName[i] = key.text[i];
    copy = symbol.shortName;
  }
  symbol.name = copy;
  *slot = tagOf(key.hash, slotBits_) | records_.size();
  return symbol;
}

Symbol& SymbolTable::recordToDefine(std::string_view name) {
  std::uint32_t index = nextToDefine_;
  if (index < records_.size() && sameName(records_[index].name, name)) {
    nextToDefine_ = index + 1;
    return records_[index];
  }
  Key key = makeKey(name);
  std::uint32_t* slot = probe(key);
  if (*slot == 0) {
    // A new record starts Undefined, so it takes the definition like any non-Fixed one.
    Symbol& symbol = enter(key, slot);
    nextToDefine_ = records_.size();
    return symbol;
  }
  // A full slot holds the record's number + 1.
  nextToDefine_ = *slot & static_cast<std::uint32_t>(slots_.size() - 1);
  return recordIn(*slot);
}

DefineResult SymbolTable::define(std::string_view name, std::int32_t value, SymbolKind kind,
                                 std::uint8_t flags, int pass) {
  Symbol& symbol = recordToDefine(name);
  if (symbol.kind == SymbolKind::Fixed) {
    if (pass == 1)
      return DefineResult::AlreadyFixed;
    return symbol.value == value ? DefineResult::Done : DefineResult::PhaseError;
  }
  symbol.value = value;
  symbol.kind = kind;
  symbol.flags = flags;
  return DefineResult::Done;
}

const Symbol* SymbolTable::find(std::string_view name) const {
  if (slots_.empty())
    return nullptr;
  std::uint32_t entry = *probe(makeKey(name));
  return entry == 0 ? nullptr : &recordIn(entry);
}

Symbol* SymbolTable::find(std::string_view name) {
  return const_cast<Symbol*>(std::as_const(*this).find(name));
}

SymbolTable::OperandLookup SymbolTable::lookupOperand(std::string_view name, bool inConditional,
                                                      std::uint32_t mainLine, int pass) {
  if (pass == 2 && trailNext_ < operandTrail_.size()) {
    const std::uint32_t index = operandTrail_[trailNext_++];
    // The records of the next look-ups are fetched while this one is made.
    if (trailNext_ + trailLookAhead < operandTrail_.size()) {
      const std::uint32_t ahead = operandTrail_[trailNext_ + trailLookAhead];
      if (ahead != noRecord)
        __builtin_prefetch(&records_[ahead]);
    }
    if (index != noRecord && sameName(records_[index].name, name)) {
      const Symbol& symbol = records_[index];
      return {symbol.kind, symbol.value};
    }
  }
  const Key key = makeKey(name);
  std::uint32_t* slot = probe(key);
  if (*slot != 0) {
    const Symbol& symbol = recordIn(*slot);
    followed(pass, (*slot & static_cast<std::uint32_t>(slots_.size() - 1)) - 1);
    return {symbol.kind, symbol.value};
  }
  if (inConditional) {
    followed(pass, noRecord);
    return {SymbolKind::Fixed, 0};
  }
  Symbol& symbol = enter(key, slot);
  symbol.kind = SymbolKind::Undefined;
  symbol.flags = 0;
  symbol.value = static_cast<std::int32_t>(mainLine);
  followed(pass, records_.size() - 1);
  return {SymbolKind::Undefined, 0};
}

void SymbolTable::followed(int pass, std::uint32_t index) {
  if (pass == 1 && operandTrail_.size() < maxTrail)
    operandTrail_.push_back(index);
}

void SymbolTable::setBody(Symbol& symbol, std::string text) {
  bodies_[&symbol] = std::make_shared<const std::string>(std::move(text));
}

std::shared_ptr<const std::string> SymbolTable::body(const Symbol& symbol) const {
  auto found = bodies_.find(&symbol);
  return found == bodies_.end() ? nullptr : found->second;
}

SymbolTable::OrderEntry SymbolTable::orderEntry(std::uint32_t index) const {
  const char* name = records_[index].name;
  std::uint32_t prefix = 0;
  for (int k = 0; k < 4; ++k) {
    prefix = prefix << 8 | collated(*name);
    if (*name != '\0')
      ++name;
  }
  return {prefix, index};
}

void SymbolTable::sortInOrder(std::vector<OrderEntry>& order) const {
  std::sort(order.begin(), order.end(), [this](const OrderEntry& a, const OrderEntry& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    // Names shorter than four characters with equal prefixes are one name.
    if ((a.prefix & 0xff) == 0)
      return false;
    return compareNames(records_[a.index].name + 4, records_[b.index].name + 4) < 0;
  });
}

} // namespace zelk
