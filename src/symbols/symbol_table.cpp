#include "symbols/symbol_table.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Names are hashed and compared a 64-bit word at a time, byte i of a word at bits 8i.
constexpr std::uint64_t everyByte(std::uint8_t byte) { return 0x0101010101010101ULL * byte; }
constexpr std::uint64_t low7 = everyByte(0x7f);
constexpr std::uint64_t highBits = everyByte(0x80);

// The bytes of a word that are NUL, each marked by its high bit. Exact for every byte, since no
// sum carries from one byte into the next.
constexpr std::uint64_t nulBytes(std::uint64_t word) {
  return ~(((word & low7) + low7) | word) & highBits;
}

// The control characters 0x01 to 0x1f of a word, each marked by its high bit; exact as above.
constexpr std::uint64_t controlBytes(std::uint64_t word) {
  const std::uint64_t low = word & low7;
  return ~(low + everyByte(0x60)) & (low + low7) & ~word & highBits;
}

// The word with every control character made 0x01: the control characters collate alike.
constexpr std::uint64_t collateControls(std::uint64_t word, std::uint64_t controls) {
  const std::uint64_t ones = controls >> 7;
  return (word & ~(ones * 0xff)) | ones;
}

static_assert(nulBytes(0x0041'0000'7a80'ff01ULL) == 0x8000'8080'0000'0000ULL);
static_assert(controlBytes(0x2000'1f7f'8101'0a1fULL) == 0x0000'8000'0080'8080ULL);
static_assert(collateControls(0x411f'0a20, controlBytes(0x411f'0a20)) == 0x4101'0120);

std::uint32_t load32(const char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The count bytes at bytes (1 to 8) as a word, the bytes above them zero. Only those bytes are
// read: short names are read by two loads that may overlap.
std::uint64_t loadWord(const char* bytes, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count == 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
      return word;
    }
    if (count >= 4)
      return load32(bytes) | std::uint64_t{load32(bytes + count - 4)} << (8 * (count - 4));
    const auto byte = [bytes](std::size_t at) {
      return std::uint64_t{static_cast<unsigned char>(bytes[at])} << (8 * at);
    };
    return byte(0) | byte(count / 2) | byte(count - 1);
  } else {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return word;
  }
}

// The word of the first count bytes (0 to 8) of word.
constexpr std::uint64_t firstBytes(std::uint64_t word, std::size_t count) {
  return count == 8 ? word : word & ((std::uint64_t{1} << (8 * count)) - 1);
}

constexpr std::uint64_t hashMultiplier = 0x9e3779b97f4a7c15ULL;

// Takes one word of a name into its hash, which starts as the name's length.
constexpr std::uint64_t addToHash(std::uint64_t hash, std::uint64_t word) {
  return std::rotl((hash ^ word) * hashMultiplier, 29);
}

// A multiply-xorshift at the end, so that both the low bits (the slot) and the high bits (the
// tag) depend on every byte.
constexpr std::uint64_t finishHash(std::uint64_t hash) {
  hash ^= hash >> 32;
  hash *= 0xd6e8feb86659fd93ULL;
  hash ^= hash >> 32;
  return hash;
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

// The first word of a record's name when it is kept in the record, zero beyond its end.
std::uint64_t shortWord(const Symbol& symbol) {
  return loadWord(symbol.shortName, sizeof symbol.shortName);
}

// Stores the eight bytes of word at bytes, as loadWord reads them.
void storeWord(char* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &word, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i)
      bytes[i] = static_cast<char>(word >> (8 * i));
  }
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
  // Most names are one word, without NUL or control characters.
  const std::size_t size = name.size();
  if (size - 1 < 8) {
    const std::uint64_t word = loadWord(name.data(), size);
    if (((nulBytes(word) & firstBytes(highBits, size)) | controlBytes(word)) == 0)
      return {name, finishHash(addToHash(size, word)), word, true};
  }
  return makeAnyKey(name);
}

SymbolTable::Key SymbolTable::makeAnyKey(std::string_view name) {
  const std::size_t size = std::min(name.size(), name.find('\0'));
  const char* const bytes = name.data();
  std::uint64_t hash = size;
  std::uint64_t head = 0;
  std::uint64_t controls = 0;
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = loadWord(bytes + at, std::min<std::size_t>(8, size - at));
    if (at == 0)
      head = word;
    const std::uint64_t wordControls = controlBytes(word);
    controls |= wordControls;
    hash = addToHash(hash, wordControls == 0 ? word : collateControls(word, wordControls));
  }
  return {name.substr(0, size), finishHash(hash), head, controls == 0};
}

bool SymbolTable::isNamed(const Symbol& symbol, std::string_view name) {
  const std::size_t size = name.size();
  if (size - 1 < 7 && symbol.name == symbol.shortName &&
      loadWord(name.data(), size) == shortWord(symbol))
    return true;
  return sameName(symbol.name, name);
}

std::uint64_t SymbolTable::storedHash(const Symbol& symbol) {
  if (symbol.name != symbol.shortName)
    return makeKey(symbol.name).hash;
  // A name kept in the record ends at the first of its NUL bytes, of which there is one at least.
  const std::uint64_t word = shortWord(symbol);
  const auto size = static_cast<std::size_t>(std::countr_zero(nulBytes(word))) / 8;
  if (size != 0 && controlBytes(word) == 0)
    return finishHash(addToHash(size, word));
  return makeAnyKey(std::string_view(symbol.shortName, size)).hash;
}

bool SymbolTable::matches(const Symbol& symbol, const Key& key) {
  // Without control characters, names that collate alike are the same bytes.
  if (!key.plain)
    return sameName(symbol.name, key.text);
  const std::size_t size = key.text.size();
  if (size < sizeof symbol.shortName)
    return symbol.name == symbol.shortName && shortWord(symbol) == key.head;
  return std::strncmp(symbol.name, key.text.data(), size) == 0 && symbol.name[size] == '\0';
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
    if ((entry & ~mask) == tag && matches(recordIn(entry), key))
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
    const std::uint64_t hash = storedHash(records_[index]);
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
    storeWord(symbol.shortName, key.head);
    copy = symbol.shortName;
  }
  symbol.name = copy;
  *slot = tagOf(key.hash, slotBits_) | records_.size();
  return symbol;
}

Symbol& SymbolTable::recordToDefine(std::string_view name) {
  const std::uint32_t index = nextToDefine_;
  if (index < records_.size() && isNamed(records_[index], name)) {
    nextToDefine_ = index + 1;
    return records_[index];
  }
  const Key key = makeKey(name);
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
    if (index != noRecord && isNamed(records_[index], name)) {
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
