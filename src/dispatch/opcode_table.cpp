#include "dispatch/opcode_table.h"

#include "codegen/encoders.h"
#include "core/assembler.h"
#include "directives/character_map.h"
#include "directives/conditional.h"
#include "directives/data.h"
#include "directives/listing_control.h"
#include "directives/location.h"
#include "directives/structures.h"
#include "source/macros.h"
#include "source/reader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace zelk {

namespace {

// Short names for the operand kinds, so that the rows below line up.
constexpr Token noParse = Token::Error; // the handler reads the rest of the line itself
constexpr Token structure = Token::KindStruct;
constexpr Token cmap = Token::KindCmap;
constexpr Token expression = Token::KindExpression;
constexpr Token byteList = Token::KindByteList;
constexpr Token wordList = Token::KindWordList;
constexpr Token immOrAddr = Token::KindImmOrAddr;
constexpr Token optExpr = Token::KindOptExpr;
constexpr Token text = Token::KindText;
constexpr Token blank = Token::KindBlank;
constexpr Token address = Token::KindAddress;

// Every mnemonic and directive, sorted by name, then the nameless row of `label = expression`.
// Columns: name, operand kind, label rule, conditional, cycles, handler, argument. For the
// memory and accumulator instructions the argument is the base opcode from which the encoder
// derives each addressing mode's opcode.
constexpr OpcodeEntry opcodeTable[] = {
    // clang-format off
    {"aba",     blank,      1, 0, 2,   encodeInherent,     0x1b},
    {"abx",     blank,      1, 0, 3,   encodeInherent6801, 0x3a},
    {"adca",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x89},
    {"adcb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc9},
    {"adda",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x8b},
    {"addb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xcb},
    {"addd",    immOrAddr,  1, 0, 4,   encodeAccD,         0xc3},
    {"align",   optExpr,    0, 0, 0,   alignDirective,     1},
    {"anda",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x84},
    {"andb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc4},
    {"asl",     address,    1, 0, 4,   encodeMemoryModify, 0x48},
    {"asla",    blank,      1, 0, 2,   encodeInherent,     0x48},
    {"aslb",    blank,      1, 0, 2,   encodeInherent,     0x58},
    {"asld",    blank,      1, 0, 3,   encodeInherent6801, 0x05},
    {"asr",     address,    1, 0, 4,   encodeMemoryModify, 0x47},
    {"asra",    blank,      1, 0, 2,   encodeInherent,     0x47},
    {"asrb",    blank,      1, 0, 2,   encodeInherent,     0x57},
    {"bcc",     expression, 1, 0, 4,   encodeBranch,       0x24},
    {"bcs",     expression, 1, 0, 4,   encodeBranch,       0x25},
    {"beq",     expression, 1, 0, 4,   encodeBranch,       0x27},
    {"bge",     expression, 1, 0, 4,   encodeBranch,       0x2c},
    {"bgt",     expression, 1, 0, 4,   encodeBranch,       0x2e},
    {"bhi",     expression, 1, 0, 4,   encodeBranch,       0x22},
    {"bhs",     expression, 1, 0, 4,   encodeBranch,       0x24},
    {"bita",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x85},
    {"bitb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc5},
    {"ble",     expression, 1, 0, 4,   encodeBranch,       0x2f},
    {"blo",     expression, 1, 0, 4,   encodeBranch,       0x25},
    {"bls",     expression, 1, 0, 4,   encodeBranch,       0x23},
    {"blt",     expression, 1, 0, 4,   encodeBranch,       0x2d},
    {"bmi",     expression, 1, 0, 4,   encodeBranch,       0x2b},
    {"bne",     expression, 1, 0, 4,   encodeBranch,       0x26},
    {"bpl",     expression, 1, 0, 4,   encodeBranch,       0x2a},
    {"bra",     expression, 1, 0, 255, encodeJump,         1},
    {"brn",     expression, 1, 0, 4,   encodeBranch,       0x21},
    {"bsr",     expression, 1, 0, 255, encodeCall,         1},
    {"bss",     blank,      0, 0, 0,   segmentDirective,   2},
    {"bvc",     expression, 1, 0, 4,   encodeBranch,       0x28},
    {"bvs",     expression, 1, 0, 4,   encodeBranch,       0x29},
    {"cba",     blank,      1, 0, 2,   encodeInherent,     0x11},
    {"clc",     blank,      1, 0, 2,   encodeInherent,     0x0c},
    {"cli",     blank,      1, 0, 2,   encodeInherent,     0x0e},
    {"clr",     address,    1, 0, 4,   encodeMemoryModify, 0x4f},
    {"clra",    blank,      1, 0, 2,   encodeInherent,     0x4f},
    {"clrb",    blank,      1, 0, 2,   encodeInherent,     0x5f},
    {"clv",     blank,      1, 0, 2,   encodeInherent,     0x0a},
    {"cmap",    cmap,       0, 0, 0,   cmapDirective,      0},
    {"cmpa",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x81},
    {"cmpb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc1},
    {"code",    blank,      0, 0, 0,   segmentDirective,   0},
    {"com",     address,    1, 0, 4,   encodeMemoryModify, 0x43},
    {"coma",    blank,      1, 0, 2,   encodeInherent,     0x43},
    {"comb",    blank,      1, 0, 2,   encodeInherent,     0x53},
    {"cpx",     immOrAddr,  1, 0, 3,   encodeCompareX,     0x8c},
    {"daa",     blank,      1, 0, 2,   encodeInherent,     0x19},
    {"data",    blank,      0, 0, 0,   segmentDirective,   1},
    {"db",      byteList,   1, 0, 0,   byteData,           0},
    {"dd",      wordList,   1, 0, 0,   wordData,           1},
    {"dec",     address,    1, 0, 4,   encodeMemoryModify, 0x4a},
    {"deca",    blank,      1, 0, 2,   encodeInherent,     0x4a},
    {"decb",    blank,      1, 0, 2,   encodeInherent,     0x5a},
    {"des",     blank,      1, 0, 4,   encodeStackOp,      0x34},
    {"dex",     blank,      1, 0, 4,   encodeStackOp,      0x09},
    {"disable", blank,      1, 0, 2,   encodeInherent,     0x0f},
    {"ds",      expression, 1, 0, 0,   reserveDirective,   0},
    {"dw",      wordList,   1, 0, 0,   wordData,           0},
    {"else",    blank,      0, 1, 0,   elseDirective,      0},
    {"enable",  blank,      1, 0, 2,   encodeInherent,     0x0e},
    {"end",     optExpr,    0, 0, 0,   endDirective,       0},
    {"endif",   blank,      0, 1, 0,   endifDirective,     0},
    {"endm",    blank,      0, 0, 0,   returnArgument,     27},
    {"eora",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x88},
    {"eorb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc8},
    {"equ",     expression, 2, 0, 0,   equateDirective,    0},
    {"exitm",   blank,      0, 0, 0,   endMacroExpansion,  0},
    {"fcb",     wordList,   1, 0, 0,   byteData,           0},
    {"fcc",     text,       1, 0, 0,   byteData,           0},
    {"fcw",     wordList,   1, 0, 0,   wordData,           0},
    {"fdb",     wordList,   1, 0, 0,   wordData,           0},
    {"if",      expression, 0, 1, 0,   ifDirective,        0},
    {"inc",     address,    1, 0, 4,   encodeMemoryModify, 0x4c},
    {"inca",    blank,      1, 0, 2,   encodeInherent,     0x4c},
    {"incb",    blank,      1, 0, 2,   encodeInherent,     0x5c},
    {"include", text,       0, 0, 0,   includeDirective,   0},
    {"ins",     blank,      1, 0, 4,   encodeStackOp,      0x31},
    {"inx",     blank,      1, 0, 4,   encodeStackOp,      0x08},
    {"jmp",     address,    1, 0, 255, encodeJump,         0},
    {"jsr",     address,    1, 0, 255, encodeCall,         0},
    {"lda",     immOrAddr,  1, 0, 2,   encodeAcc8,         0x86},
    {"ldaa",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x86},
    {"ldab",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc6},
    {"ldad",    immOrAddr,  1, 0, 3,   encodeAccD,         0xcc},
    {"ldb",     immOrAddr,  1, 0, 2,   encodeAcc8,         0xc6},
    {"ldd",     immOrAddr,  1, 0, 3,   encodeAccD,         0xcc},
    {"lds",     immOrAddr,  1, 0, 3,   encodeLoad16,       0x8e},
    {"ldx",     immOrAddr,  1, 0, 3,   encodeLoad16,       0xce},
    {"list",    blank,      0, 0, 0,   listingControl,     1},
    {"local",   blank,      0, 0, 0,   returnArgument,     27},
    {"lsl",     address,    1, 0, 4,   encodeMemoryModify, 0x48},
    {"lsla",    blank,      1, 0, 2,   encodeInherent,     0x48},
    {"lslb",    blank,      1, 0, 2,   encodeInherent,     0x58},
    {"lsld",    blank,      1, 0, 3,   encodeInherent6801, 0x05},
    {"lsr",     address,    1, 0, 4,   encodeMemoryModify, 0x44},
    {"lsra",    blank,      1, 0, 2,   encodeInherent,     0x44},
    {"lsrb",    blank,      1, 0, 2,   encodeInherent,     0x54},
    {"lsrd",    blank,      1, 0, 3,   encodeInherent6801, 0x04},
    {"macro",   noParse,    2, 0, 0,   macroDirective,     0},
    {"memsize", expression, 0, 0, 0,   memsizeDirective,   0},
    {"mul",     blank,      1, 0, 10,  encodeInherent6801, 0x3d},
    {"neg",     address,    1, 0, 4,   encodeMemoryModify, 0x40},
    {"nega",    blank,      1, 0, 2,   encodeInherent,     0x40},
    {"negb",    blank,      1, 0, 2,   encodeInherent,     0x50},
    {"nolist",  blank,      0, 0, 0,   listingControl,     0},
    {"noopt",   blank,      0, 0, 0,   optimizeDirective,  0xffff},
    {"nop",     optExpr,    1, 0, 2,   nopDirective,       0x01},
    {"opt",     blank,      0, 0, 0,   optimizeDirective,  0},
    {"ora",     immOrAddr,  1, 0, 2,   encodeAcc8,         0x8a},
    {"oraa",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x8a},
    {"orab",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xca},
    {"orb",     immOrAddr,  1, 0, 2,   encodeAcc8,         0xca},
    {"org",     expression, 1, 0, 0,   orgDirective,       0},
    {"page",    optExpr,    0, 0, 0,   listingControl,     2},
    {"psha",    blank,      1, 0, 4,   encodeStackOp,      0x36},
    {"pshb",    blank,      1, 0, 4,   encodeStackOp,      0x37},
    {"pshx",    blank,      1, 0, 4,   encodeInherent6801, 0x3c},
    {"pula",    blank,      1, 0, 4,   encodeInherent,     0x32},
    {"pulb",    blank,      1, 0, 4,   encodeInherent,     0x33},
    {"pulx",    blank,      1, 0, 5,   encodeInherent6801, 0x38},
    {"rmb",     expression, 1, 0, 0,   reserveDirective,   0},
    {"rol",     address,    1, 0, 4,   encodeMemoryModify, 0x49},
    {"rola",    blank,      1, 0, 2,   encodeInherent,     0x49},
    {"rolb",    blank,      1, 0, 2,   encodeInherent,     0x59},
    {"ror",     address,    1, 0, 4,   encodeMemoryModify, 0x46},
    {"rora",    blank,      1, 0, 2,   encodeInherent,     0x46},
    {"rorb",    blank,      1, 0, 2,   encodeInherent,     0x56},
    {"rti",     blank,      1, 0, 10,  encodeInherent,     0x3b},
    {"rts",     blank,      1, 0, 5,   encodeInherent,     0x39},
    {"sba",     blank,      1, 0, 2,   encodeInherent,     0x10},
    {"sbca",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x82},
    {"sbcb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc2},
    {"sec",     blank,      1, 0, 2,   encodeInherent,     0x0d},
    {"sei",     blank,      1, 0, 2,   encodeInherent,     0x0f},
    {"set",     expression, 2, 0, 0,   equateDirective,    1},
    {"sev",     blank,      1, 0, 2,   encodeInherent,     0x0b},
    {"sta",     address,    1, 0, 3,   encodeStore,        0x87},
    {"staa",    address,    1, 0, 3,   encodeStore,        0x87},
    {"stab",    address,    1, 0, 3,   encodeStore,        0xc7},
    {"stad",    address,    1, 0, 4,   encodeStoreD,       0xcd},
    {"stb",     address,    1, 0, 3,   encodeStore,        0xc7},
    {"stc",     blank,      1, 0, 2,   encodeInherent,     0x0d},
    {"std",     address,    1, 0, 4,   encodeStoreD,       0xcd},
    {"sti",     blank,      1, 0, 2,   encodeInherent,     0x0f},
    {"struct",  structure,  0, 0, 0,   structDirective,    0},
    {"sts",     address,    1, 0, 4,   encodeStore,        0x8f},
    {"stv",     blank,      1, 0, 2,   encodeInherent,     0x0b},
    {"stx",     address,    1, 0, 4,   encodeStore,        0xcf},
    {"suba",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x80},
    {"subb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc0},
    {"subd",    immOrAddr,  1, 0, 4,   encodeAccD,         0x83},
    {"swi",     blank,      1, 0, 12,  encodeInherent,     0x3f},
    {"tab",     blank,      1, 0, 2,   encodeInherent,     0x16},
    {"tap",     blank,      1, 0, 2,   encodeInherent,     0x06},
    {"tba",     blank,      1, 0, 2,   encodeInherent,     0x17},
    {"title",   text,       0, 0, 0,   listingControl,     3},
    {"tpa",     blank,      1, 0, 2,   encodeInherent,     0x07},
    {"tst",     address,    1, 0, 4,   encodeMemoryModify, 0x4d},
    {"tsta",    blank,      1, 0, 2,   encodeInherent,     0x4d},
    {"tstb",    blank,      1, 0, 2,   encodeInherent,     0x5d},
    {"tsx",     blank,      1, 0, 4,   encodeStackOp,      0x30},
    {"txs",     blank,      1, 0, 4,   encodeStackOp,      0x35},
    {"wai",     blank,      1, 0, 9,   encodeInherent,     0x3e},
    {"xora",    immOrAddr,  1, 0, 2,   encodeAcc8,         0x88},
    {"xorb",    immOrAddr,  1, 0, 2,   encodeAcc8,         0xc8},
    {nullptr,   expression, 2, 0, 0,   equateDirective,    1},
    // clang-format on
};

constexpr std::size_t namedRowCount = std::size(opcodeTable) - 1;

constexpr bool byName(const OpcodeEntry& a, const OpcodeEntry& b) {
  return std::string_view(a.name) < std::string_view(b.name);
}

// Bisection needs every name to sort strictly after the one before it.
constexpr bool namesStrictlyAscending() {
  for (std::size_t i = 1; i < namedRowCount; ++i)
    if (!byName(opcodeTable[i - 1], opcodeTable[i]))
      return false;
  return true;
}

static_assert(std::size(opcodeTable) == 174);
static_assert(namesStrictlyAscending());
static_assert(opcodeTable[namedRowCount].name == nullptr);

constexpr std::size_t nameLength(const char* name) {
  std::size_t length = 0;
  while (name[length] != '\0')
    ++length;
  return length;
}

// Names are made of lower-case letters and digits, so that a name folded to lower case finds
// its row exactly where the comparison ignores case.
constexpr bool namesAreLowerCase() {
  for (std::size_t i = 0; i < namedRowCount; ++i) {
    for (const char* c = opcodeTable[i].name; *c != '\0'; ++c) {
      if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
        return false;
    }
  }
  return true;
}
static_assert(namesAreLowerCase());

constexpr std::size_t longestName() {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < namedRowCount; ++i)
    longest = std::max(longest, nameLength(opcodeTable[i].name));
  return longest;
}

// Besides the sorted table, the rows are found through a hash of their names: one look-up and
// usually one comparison, where bisection compares eight times. A name of up to eight
// characters is one 64-bit word, its characters from the lowest byte up, so that comparing
// two names is comparing two words.
static_assert(longestName() <= 8);

constexpr std::uint64_t addToWord(std::uint64_t word, std::size_t at, char c) {
  return word | std::uint64_t{static_cast<unsigned char>(c)} << (8 * at);
}

constexpr std::uint64_t nameWord(const char* name) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; name[i] != '\0'; ++i)
    word = addToWord(word, i, name[i]);
  return word;
}

constexpr unsigned indexBits = 10;
constexpr std::size_t indexSlots = std::size_t{1} << indexBits;
constexpr std::uint8_t emptySlot = 0xff;
static_assert(namedRowCount < emptySlot, "a row number fits below the mark of an empty slot");

// The top bits of the product with the golden ratio.
constexpr std::size_t slotOf(std::uint64_t word) {
  return static_cast<std::size_t>(word * 0x9e3779b97f4a7c15ULL >> (64 - indexBits));
}

struct NameIndex {
  std::uint8_t row[indexSlots];
  std::uint64_t word[namedRowCount];
  std::size_t longestProbe; ///< most slots the name of a row looks at
};

// Open addressing with linear probing.
constexpr NameIndex makeNameIndex() {
  NameIndex index{};
  for (std::uint8_t& row : index.row)
    row = emptySlot;
  for (std::size_t i = 0; i < namedRowCount; ++i) {
    index.word[i] = nameWord(opcodeTable[i].name);
    std::size_t slot = slotOf(index.word[i]);
    std::size_t probe = 1;
    for (; index.row[slot] != emptySlot; slot = (slot + 1) & (indexSlots - 1))
      ++probe;
    index.row[slot] = static_cast<std::uint8_t>(i);
    index.longestProbe = std::max(index.longestProbe, probe);
  }
  return index;
}

constexpr NameIndex nameIndex = makeNameIndex();
static_assert(nameIndex.longestProbe <= 4, "the hash spreads the names");

// The row whose name is word, or nullptr.
const OpcodeEntry* findWord(std::uint64_t word) {
  for (std::size_t slot = slotOf(word);; slot = (slot + 1) & (indexSlots - 1)) {
    const std::uint8_t row = nameIndex.row[slot];
    if (row == emptySlot)
      return nullptr;
    if (nameIndex.word[row] == word)
      return &opcodeTable[row];
  }
}

// The search by the run's comparison, for a comparison other than the two the index serves.
// Kept out of line, so that the indexed search needs no frame of its own.
[[gnu::noinline]] const OpcodeEntry* bisect(const Assembler& as, std::string_view spelling) {
  const std::string copy(spelling);
  const char* name = copy.c_str();
  auto compare = as.options.opcodeCompare;
  const OpcodeEntry* first = std::begin(opcodeTable);
  const OpcodeEntry* last = first + namedRowCount;
  const OpcodeEntry* found =
      std::lower_bound(first, last, name, [compare](const OpcodeEntry& row, const char* key) {
        return compare(row.name, key) < 0;
      });
  if (found == last || compare(found->name, name) != 0)
    return nullptr;
  return found;
}

static_assert(foldCaseWord(nameWord("LdAa@[`z")) == nameWord("ldaa@[`z"));

} // namespace

const OpcodeEntry* findOpcode(const Assembler& as, const char* name) {
  return findOpcode(as, std::string_view(name));
}

const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name) {
  const auto compare = as.options.opcodeCompare;
  if (compare != compareExact && compare != compareIgnoringCase)
    return bisect(as, name);
  // A name longer than every row's matches none, under either comparison.
  if (name.size() > longestName())
    return nullptr;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    word = addToWord(word, i, name[i]);
  return findWord(compare == compareIgnoringCase ? foldCaseWord(word) : word);
}

const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name, std::uint64_t word) {
  // A name longer than every row's matches none, under either comparison the index serves.
  const auto compare = as.options.opcodeCompare;
  if (compare == compareExact)
    return name.size() > longestName() ? nullptr : findWord(word);
  if (compare == compareIgnoringCase)
    return name.size() > longestName() ? nullptr : findWord(foldCaseWord(word));
  return bisect(as, name);
}

const OpcodeEntry& assignmentRow() { return opcodeTable[namedRowCount]; }

// The equ row's place in the table, found when the program is built.
constexpr std::size_t equateRowIndex() {
  std::size_t i = 0;
  while (std::string_view(opcodeTable[i].name) != "equ")
    ++i;
  return i;
}

constexpr std::size_t equateIndex = equateRowIndex();

const OpcodeEntry& equateRow() { return opcodeTable[equateIndex]; }

std::span<const OpcodeEntry> namedOpcodeRows() { return {opcodeTable, namedRowCount}; }

} // namespace zelk
