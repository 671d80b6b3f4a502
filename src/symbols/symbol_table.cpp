#include "symbols/symbol_table.h"

#include "core/names.h"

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
// Beyond this the slots alone would take gigabytes.
constexpr std::size_t maxSlots = std::size_t{1} << 30;

// Names are equal when the collation finds them equal, so that the table holds exactly the
// names that the collation tells apart (the control characters all collate alike).
std::uint8_t collated(char c) { return collation[static_cast<unsigned char>(c)]; }

// Names are hashed and compared a 64-bit word at a time, byte i of a word at bits 8i.
constexpr std::uint64_t everyByte(std::uint8_t byte) { return 0x0101010101010101ULL * byte; }
constexpr std::uint64_t low7 = everyByte(0x7f);
constexpr std::uint64_t highBits = everyByte(0x80);

// The control characters 0x01 to 0x1f of a word, each marked by its high bit. Exact for every
// byte, since no sum carries from one byte into the next.
constexpr std::uint64_t controlBytes(std::uint64_t word) {
  const std::uint64_t low = word & low7;
  return ~(low + everyByte(0x60)) & (low + low7) & ~word & highBits;
}

// The bytes of a word below 0x20 (NUL and the control characters), each marked by its high bit;
// exact as above.
constexpr std::uint64_t lowBytes(std::uint64_t word) {
  return ~(((word & low7) + everyByte(0x60)) | word) & highBits;
}

// The word with every control character made 0x01: the control characters collate alike.
constexpr std::uint64_t collateControls(std::uint64_t word, std::uint64_t controls) {
  const std::uint64_t ones = controls >> 7;
  return (word & ~(ones * 0xff)) | ones;
}

static_assert(controlBytes(0x2000'1f7f'8101'0a1fULL) == 0x0000'8000'0080'8080ULL);
static_assert(lowBytes(0x2000'1f7f'8101'0a00ULL) == 0x0080'8000'0080'8080ULL);
static_assert(collateControls(0x411f'0a20, controlBytes(0x411f'0a20)) == 0x4101'0120);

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

// The 32 bits of a name's hash that its slot keeps.
std::uint32_t slotHash(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }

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

// The first word of a record's name when it is kept in the record, zero beyond its end; zero
// for a record whose name is kept elsewhere.
std::uint64_t shortWord(const Symbol& symbol) {
  return loadNameWord(symbol.shortName, sizeof symbol.shortName);
}

// The bytes of a name of one to seven bytes as a word, zero above them; 0 for any other length.
// Almost every name is that short and is kept in its record, where one comparison of words
// tells whether the record holds it.
inline std::uint64_t shortWordOf(std::string_view name) {
  const std::size_t size = name.size();
  if (size - 1 >= sizeof(Symbol::shortName) - 1)
    return 0;
  return loadNameWord(name.data(), size);
}

// Whether the word of a short name of size bytes holds neither NUL nor a control character: then
// only a record with the same bytes holds the name.
inline bool isPlainWord(std::uint64_t word, std::size_t size) {
  return (lowBytes(word) & nameWordPrefix(highBits, size)) == 0;
}

// The hash of a name of up to eight bytes given as one word.
inline std::uint32_t wordHash(std::size_t size, std::uint64_t word) {
  return slotHash(finishHash(addToHash(size, word)));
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

inline SymbolTable::Key SymbolTable::makeKey(std::string_view name, std::uint64_t word) {
  if (word != 0 && isPlainWord(word, name.size()))
    return {name, word, wordHash(name.size(), word), true};
  return makeAnyKey(name);
}

SymbolTable::Key SymbolTable::makeAnyKey(std::string_view name) {
  const std::size_t size = std::min(name.size(), name.find('\0'));
  const char* const bytes = name.data();
  std::uint64_t hash = size;
  std::uint64_t head = 0;
  std::uint64_t controls = 0;
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = loadNameWord(bytes + at, std::min<std::size_t>(8, size - at));
    if (at == 0)
      head = word;
    const std::uint64_t wordControls = controlBytes(word);
    controls |= wordControls;
    hash = addToHash(hash, wordControls == 0 ? word : collateControls(word, wordControls));
  }
  return {name.substr(0, size), head, slotHash(finishHash(hash)), controls == 0};
}

inline bool SymbolTable::isNamed(const Symbol& symbol, std::string_view name, std::uint64_t word) {
  // The same bytes are the same name: a short name kept in a record ends at its first NUL, and
  // a record whose name is kept elsewhere has a short word of 0.
  if (word != 0 && shortWord(symbol) == word)
    return true;
  if (word != 0 && isPlainWord(word, name.size()))
    return false;
  return sameName(symbol.name, name);
}

inline bool SymbolTable::matches(const Symbol& symbol, const Key& key) {
  // Without control characters, names that collate alike are the same bytes.
  if (!key.plain)
    return sameName(symbol.name, key.text);
  const std::size_t size = key.text.size();
  if (size - 1 < sizeof symbol.shortName - 1)
    return shortWord(symbol) == key.head;
  return std::strncmp(symbol.name, key.text.data(), size) == 0 && symbol.name[size] == '\0';
}

inline SymbolTable::Probe SymbolTable::probe(const Key& key) const {
  // Neither the slots nor the records change here; the caller decides what it may change.
  const auto mask = static_cast<std::uint32_t>(slotMask_);
  for (std::uint32_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    auto* const at = const_cast<std::uint32_t*>(&slots_[slot]);
    if (entry == 0)
      return {at, nullptr};
    if (((entry ^ key.hash) & ~mask) == 0) {
      auto& symbol = const_cast<Symbol&>(records_[indexIn(entry)]);
      if (matches(symbol, key))
        return {at, &symbol};
    }
  }
}

SymbolTable::Slots SymbolTable::emptySlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(std::uint32_t);
  if (bytes >= hugeChunkBytes / 2)
    return Slots(static_cast<std::uint32_t*>(allocateHuge(bytes)), FreeSlots{bytes});
  void* slots = std::calloc(count, sizeof(std::uint32_t));
  if (slots == nullptr)
    throw std::bad_alloc();
  return Slots(static_cast<std::uint32_t*>(slots), FreeSlots{0});
}

void SymbolTable::grow() {
  const std::size_t count = 2 * (slotMask_ + 1);
  if (count > maxSlots)
    throw std::bad_alloc();
  Slots slots = emptySlots(count);
  const auto mask = static_cast<std::uint32_t>(count - 1);
  for (std::uint32_t index = 0; index < hashes_.size(); ++index) {
    const std::uint32_t hash = hashes_[index];
    std::uint32_t slot = hash & mask;
    while (slots[slot] != 0)
      slot = (slot + 1) & mask;
    slots[slot] = (hash & ~mask) | (index + 1);
  }
  slots_ = std::move(slots);
  slotMask_ = mask;
}

Symbol& SymbolTable::enter(const Key& key, std::uint32_t* slot) {
  // Keep the load below 5/8, so that a probe usually ends at its first or second slot.
  if (8 * (static_cast<std::size_t>(records_.size()) + 1) > 5 * (slotMask_ + 1)) {
    grow();
    slot = probe(key).slot;
  }
  // Everything that can run out of memory comes before the table changes.
  const bool isShort = key.text.size() < sizeof(Symbol::shortName);
  const char* copy = isShort ? nullptr : names_.store(key.text);
  if (hashes_.size() == hashes_.capacity())
    hashes_.reserve(2 * hashes_.size() + firstSlots);
  Symbol& symbol = records_.take();
  if (isShort) {
    storeNameWord(symbol.shortName, key.head);
    copy = symbol.shortName;
  }
  symbol.name = copy;
  hashes_.push_back(key.hash); // within the room reserved above
  *slot = (key.hash & ~static_cast<std::uint32_t>(slotMask_)) | records_.size();
  return symbol;
}

inline Symbol& SymbolTable::recordToDefine(std::string_view name) {
  const std::uint64_t word = shortWordOf(name);
  const std::uint32_t index = nextToDefine_;
  // Shortcut: the predicted record, which holds the name, is the one the search would find.
  if (predicting_ && index < records_.size() && isNamed(records_[index], name, word)) {
    nextToDefine_ = index + 1;
    return records_[index];
  }
  const Key key = makeKey(name, word);
  const Probe found = probe(key);
  if (found.symbol == nullptr) {
    // A new record starts Undefined, so it takes the definition like any non-Fixed one.
    Symbol& symbol = enter(key, found.slot);
    nextToDefine_ = records_.size();
    return symbol;
  }
  nextToDefine_ = indexIn(*found.slot) + 1;
  return *found.symbol;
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
  return probe(makeKey(name, shortWordOf(name))).symbol;
}

void SymbolTable::prefetch(std::string_view name) const {
  __builtin_prefetch(&slots_[makeKey(name, shortWordOf(name)).hash & slotMask_]);
}

Symbol* SymbolTable::find(std::string_view name) {
  return const_cast<Symbol*>(std::as_const(*this).find(name));
}

SymbolTable::OperandLookup SymbolTable::lookupOperand(std::string_view name, bool inConditional,
                                                      std::uint32_t mainLine, int pass) {
  const std::uint64_t word = shortWordOf(name);
  // Shortcut: the record pass 1 found at the same point, which holds the name, is the one the
  // search would find.
  if (pass == 2 && predicting_ && trailNext_ < operandTrail_.size()) {
    const std::uint32_t index = operandTrail_[trailNext_++];
    // The records of the next look-ups are fetched while this one is made.
    if (trailNext_ + trailLookAhead < operandTrail_.size()) {
      const std::uint32_t ahead = operandTrail_[trailNext_ + trailLookAhead];
      if (ahead != noRecord)
        __builtin_prefetch(&records_[ahead]);
    }
    if (index != noRecord && isNamed(records_[index], name, word)) {
      const Symbol& symbol = records_[index];
      return {symbol.kind, symbol.value};
    }
  }
  const Key key = makeKey(name, word);
  const Probe found = probe(key);
  if (found.symbol != nullptr) {
    followed(pass, indexIn(*found.slot));
    return {found.symbol->kind, found.symbol->value};
  }
  if (inConditional) {
    followed(pass, noRecord);
    return {SymbolKind::Fixed, 0};
  }
  Symbol& symbol = enter(key, found.slot);
  symbol.kind = SymbolKind::Undefined;
  symbol.flags = 0;
  symbol.value = static_cast<std::int32_t>(mainLine);
  followed(pass, records_.size() - 1);
  return {SymbolKind::Undefined, 0};
}

inline void SymbolTable::followed(int pass, std::uint32_t index) {
  if (pass == 1 && predicting_ && operandTrail_.size() < maxTrail)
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

namespace {

// Sorts [first, last) by less, which orders entries by their prefixes first. A range of many
// entries is spread over 256 buckets in place by the prefix's byte at shift, and each bucket is
// sorted the same way by the next byte; a small range, or one past the second byte, is sorted by
// comparison. Most comparisons of a large table then meet only a few neighbours.
template <typename Entry, typename Less>
void sortByPrefix(Entry* first, Entry* last, int shift, const Less& less) {
  constexpr std::ptrdiff_t smallRange = 64;
  if (last - first <= smallRange || shift < 16) {
    std::sort(first, last, less);
    return;
  }
  const auto bucketOf = [shift](const Entry& entry) { return (entry.prefix >> shift) & 0xff; };
  std::array<std::size_t, 256> next{};
  for (const Entry* entry = first; entry != last; ++entry)
    ++next[bucketOf(*entry)];
  std::array<std::size_t, 256> end{};
  std::size_t at = 0;
  for (std::size_t bucket = 0; bucket < 256; ++bucket) {
    const std::size_t count = next[bucket];
    next[bucket] = at;
    at += count;
    end[bucket] = at;
  }
  // Each entry not yet in its bucket is swapped into the next free place of its own bucket.
  for (std::size_t bucket = 0; bucket < 256; ++bucket) {
    while (next[bucket] < end[bucket]) {
      const std::size_t home = bucketOf(first[next[bucket]]);
      if (home == bucket)
        ++next[bucket];
      else
        std::swap(first[next[bucket]], first[next[home]++]);
    }
  }
  std::size_t begin = 0;
  for (std::size_t bucket = 0; bucket < 256; ++bucket) {
    sortByPrefix(first + begin, first + end[bucket], shift - 8, less);
    begin = end[bucket];
  }
}

} // namespace

void SymbolTable::sortInOrder(std::vector<OrderEntry>& order) const {
  sortByPrefix(order.data(), order.data() + order.size(), 24,
               [this](const OrderEntry& a, const OrderEntry& b) {
                 if (a.prefix != b.prefix)
                   return a.prefix < b.prefix;
                 // Names shorter than four characters with equal prefixes are one name.
                 if ((a.prefix & 0xff) == 0)
                   return false;
                 return compareNames(records_[a.index].name + 4, records_[b.index].name + 4) < 0;
               });
}

} // namespace zelk
