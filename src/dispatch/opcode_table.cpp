/*
 * Maps the name of a mnemonic or directive to the row that says how to parse its operand, whether
 * it takes a label and which handler runs with which argument. The rows are constant data, and the
 * hash index over them is built and checked during compilation, so a look-up only reads.
 * findOpcode turns a name into a 64-bit word, folds its case if the options ask for it, and probes
 * the index. When case is ignored and the dialect has classic directives, a second, smaller table
 * is scanned first and its rows win. The row of a plain assignment has no name and is reached by
 * its place at the end of the table.
 */
#include "dispatch/opcode_table.h"

#include "codegen/encoders.h"
#include "codegen/processor.h"
#include "core/assembler.h"
#include "directives/character_map.h"
#include "directives/conditional.h"
#include "directives/data.h"
#include "directives/listing_control.h"
#include "directives/location.h"
#include "directives/macro_definition.h"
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
// The operand kind picks the grammar for the rest of the line before the handler runs. The struct
// row alone uses this one.
constexpr Token structure = Token::KindStruct;
constexpr Token cmap = Token::KindCmap;
constexpr Token expression = Token::KindExpression;
// Grammar and handler are chosen separately: db parses a byteList and fcb a wordList, yet both end
// in byteData with argument 0.
constexpr Token byteList = Token::KindByteList;
constexpr Token wordList = Token::KindWordList;
// For instructions that can take an immediate value as well as a memory operand, such as lda or
// cpx. The 16-bit loads and compares share it with the 8-bit ones, so the operand's width is the
// encoder's concern and not the grammar's.
constexpr Token immOrAddr = Token::KindImmOrAddr;
// The operand may be left out, as in align, end, page and the nop of the main table, so these
// handlers must cope with a line that has none.
constexpr Token optExpr = Token::KindOptExpr;
constexpr Token text = Token::KindText;
constexpr Token blank = Token::KindBlank;
// For instructions without an immediate form: stores, jumps, calls and those that modify memory in
// place. The argument 0x87 of sta is therefore just a base, since these processors have no
// immediate store.
constexpr Token address = Token::KindAddress;

// Short names for the label rules.
constexpr LabelRule forbidden = LabelRule::Forbidden;
// The rule of every machine instruction, and also of the data, reserve and org directives, where a
// label marks a place in the program.
constexpr LabelRule allowed = LabelRule::Allowed;
// Used where the label is the thing being defined: equ, set, macro, .equ and the nameless
// assignment row. Such a label must not also be defined at the current address.
constexpr LabelRule required = LabelRule::Required;

// Every mnemonic and directive, sorted by name, then the nameless row of `label = expression`.
// Columns: name, operand kind, label rule, conditional, cycles, handler, argument. For the
// memory and accumulator instructions the argument is the base opcode from which the encoder
// derives each addressing mode's opcode.
constexpr OpcodeEntry opcodeTable[] = {
    // clang-format off
    {"aba",     blank,      allowed,   0, 2,   encodeInherent,     0x1b},
    {"abx",     blank,      allowed,   0, 3,   encodeInherent6801, 0x3a},
    {"adca",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x89},
    {"adcb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc9},
    {"adda",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x8b},
    {"addb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xcb},
    {"addd",    immOrAddr,  allowed,   0, 4,   encodeAccD,         0xc3},
    {"align",   optExpr,    forbidden, 0, 0,   alignDirective,     1},
    {"anda",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x84},
    {"andb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc4},
    {"asl",     address,    allowed,   0, 4,   encodeMemoryModify, 0x48},
    {"asla",    blank,      allowed,   0, 2,   encodeInherent,     0x48},
    {"aslb",    blank,      allowed,   0, 2,   encodeInherent,     0x58},
    {"asld",    blank,      allowed,   0, 3,   encodeInherent6801, 0x05},
    {"asr",     address,    allowed,   0, 4,   encodeMemoryModify, 0x47},
    {"asra",    blank,      allowed,   0, 2,   encodeInherent,     0x47},
    {"asrb",    blank,      allowed,   0, 2,   encodeInherent,     0x57},
    {"bcc",     expression, allowed,   0, 4,   encodeBranch,       0x24},
    {"bcs",     expression, allowed,   0, 4,   encodeBranch,       0x25},
    {"beq",     expression, allowed,   0, 4,   encodeBranch,       0x27},
    {"bge",     expression, allowed,   0, 4,   encodeBranch,       0x2c},
    {"bgt",     expression, allowed,   0, 4,   encodeBranch,       0x2e},
    {"bhi",     expression, allowed,   0, 4,   encodeBranch,       0x22},
    {"bhs",     expression, allowed,   0, 4,   encodeBranch,       0x24},
    {"bita",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x85},
    {"bitb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc5},
    {"ble",     expression, allowed,   0, 4,   encodeBranch,       0x2f},
    {"blo",     expression, allowed,   0, 4,   encodeBranch,       0x25},
    {"bls",     expression, allowed,   0, 4,   encodeBranch,       0x23},
    {"blt",     expression, allowed,   0, 4,   encodeBranch,       0x2d},
    {"bmi",     expression, allowed,   0, 4,   encodeBranch,       0x2b},
    {"bne",     expression, allowed,   0, 4,   encodeBranch,       0x26},
    {"bpl",     expression, allowed,   0, 4,   encodeBranch,       0x2a},
    {"bra",     expression, allowed,   0, 255, encodeJump,         1},
    {"brn",     expression, allowed,   0, 4,   encodeBranch,       0x21},
    {"bsr",     expression, allowed,   0, 255, encodeCall,         1},
    {"bss",     blank,      forbidden, 0, 0,   segmentDirective,   2},
    {"bvc",     expression, allowed,   0, 4,   encodeBranch,       0x28},
    {"bvs",     expression, allowed,   0, 4,   encodeBranch,       0x29},
    {"cba",     blank,      allowed,   0, 2,   encodeInherent,     0x11},
    {"clc",     blank,      allowed,   0, 2,   encodeInherent,     0x0c},
    {"cli",     blank,      allowed,   0, 2,   encodeInherent,     0x0e},
    {"clr",     address,    allowed,   0, 4,   encodeMemoryModify, 0x4f},
    {"clra",    blank,      allowed,   0, 2,   encodeInherent,     0x4f},
    {"clrb",    blank,      allowed,   0, 2,   encodeInherent,     0x5f},
    {"clv",     blank,      allowed,   0, 2,   encodeInherent,     0x0a},
    {"cmap",    cmap,       forbidden, 0, 0,   cmapDirective,      0},
    {"cmpa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x81},
    {"cmpb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc1},
    {"code",    blank,      forbidden, 0, 0,   segmentDirective,   0},
    {"com",     address,    allowed,   0, 4,   encodeMemoryModify, 0x43},
    {"coma",    blank,      allowed,   0, 2,   encodeInherent,     0x43},
    {"comb",    blank,      allowed,   0, 2,   encodeInherent,     0x53},
    {"cpx",     immOrAddr,  allowed,   0, 3,   encodeCompareX,     0x8c},
    {"daa",     blank,      allowed,   0, 2,   encodeInherent,     0x19},
    {"data",    blank,      forbidden, 0, 0,   segmentDirective,   1},
    {"db",      byteList,   allowed,   0, 0,   byteData,           0},
    {"dd",      wordList,   allowed,   0, 0,   wordData,           1},
    {"dec",     address,    allowed,   0, 4,   encodeMemoryModify, 0x4a},
    {"deca",    blank,      allowed,   0, 2,   encodeInherent,     0x4a},
    {"decb",    blank,      allowed,   0, 2,   encodeInherent,     0x5a},
    {"des",     blank,      allowed,   0, 4,   encodeStackOp,      0x34},
    {"dex",     blank,      allowed,   0, 4,   encodeStackOp,      0x09},
    {"disable", blank,      allowed,   0, 2,   encodeInherent,     0x0f},
    {"ds",      expression, allowed,   0, 0,   reserveDirective,   0},
    {"dw",      wordList,   allowed,   0, 0,   wordData,           0},
    {"else",    blank,      forbidden, 1, 0,   elseDirective,      0},
    {"enable",  blank,      allowed,   0, 2,   encodeInherent,     0x0e},
    {"end",     optExpr,    forbidden, 0, 0,   endDirective,       0},
    {"endif",   blank,      forbidden, 1, 0,   endifDirective,     0},
    {"endm",    blank,      forbidden, 0, 0,   returnArgument,     27},
    {"eora",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x88},
    {"eorb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc8},
    {"equ",     expression, required,  0, 0,   equateDirective,    0},
    {"exitm",   blank,      forbidden, 0, 0,   endMacroExpansion,  0},
    {"fcb",     wordList,   allowed,   0, 0,   byteData,           0},
    {"fcc",     text,       allowed,   0, 0,   byteData,           0},
    {"fcw",     wordList,   allowed,   0, 0,   wordData,           0},
    {"fdb",     wordList,   allowed,   0, 0,   wordData,           0},
    {"if",      expression, forbidden, 1, 0,   ifDirective,        0},
    {"inc",     address,    allowed,   0, 4,   encodeMemoryModify, 0x4c},
    {"inca",    blank,      allowed,   0, 2,   encodeInherent,     0x4c},
    {"incb",    blank,      allowed,   0, 2,   encodeInherent,     0x5c},
    {"include", text,       forbidden, 0, 0,   includeDirective,   0},
    {"ins",     blank,      allowed,   0, 4,   encodeStackOp,      0x31},
    {"inx",     blank,      allowed,   0, 4,   encodeStackOp,      0x08},
    {"jmp",     address,    allowed,   0, 255, encodeJump,         0},
    {"jsr",     address,    allowed,   0, 255, encodeCall,         0},
    {"lda",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x86},
    {"ldaa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x86},
    {"ldab",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc6},
    {"ldad",    immOrAddr,  allowed,   0, 3,   encodeAccD,         0xcc},
    {"ldb",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc6},
    {"ldd",     immOrAddr,  allowed,   0, 3,   encodeAccD,         0xcc},
    {"lds",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       0x8e},
    {"ldx",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       0xce},
    {"list",    blank,      forbidden, 0, 0,   listingControl,     1},
    {"local",   blank,      forbidden, 0, 0,   returnArgument,     27},
    {"lsl",     address,    allowed,   0, 4,   encodeMemoryModify, 0x48},
    {"lsla",    blank,      allowed,   0, 2,   encodeInherent,     0x48},
    {"lslb",    blank,      allowed,   0, 2,   encodeInherent,     0x58},
    {"lsld",    blank,      allowed,   0, 3,   encodeInherent6801, 0x05},
    {"lsr",     address,    allowed,   0, 4,   encodeMemoryModify, 0x44},
    {"lsra",    blank,      allowed,   0, 2,   encodeInherent,     0x44},
    {"lsrb",    blank,      allowed,   0, 2,   encodeInherent,     0x54},
    {"lsrd",    blank,      allowed,   0, 3,   encodeInherent6801, 0x04},
    {"macro",   noParse,    required,  0, 0,   macroDirective,     0},
    {"memsize", expression, forbidden, 0, 0,   memsizeDirective,   0},
    {"mul",     blank,      allowed,   0, 10,  encodeInherent6801, 0x3d},
    {"neg",     address,    allowed,   0, 4,   encodeMemoryModify, 0x40},
    {"nega",    blank,      allowed,   0, 2,   encodeInherent,     0x40},
    {"negb",    blank,      allowed,   0, 2,   encodeInherent,     0x50},
    {"nolist",  blank,      forbidden, 0, 0,   listingControl,     0},
    {"noopt",   blank,      forbidden, 0, 0,   optimizeDirective,  0xffff},
    {"nop",     optExpr,    allowed,   0, 2,   nopDirective,       0x01},
    {"opt",     blank,      forbidden, 0, 0,   optimizeDirective,  0},
    {"ora",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x8a},
    {"oraa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x8a},
    {"orab",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xca},
    {"orb",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xca},
    {"org",     expression, allowed,   0, 0,   orgDirective,       0},
    {"page",    optExpr,    forbidden, 0, 0,   listingControl,     2},
    {"psha",    blank,      allowed,   0, 4,   encodeStackOp,      0x36},
    {"pshb",    blank,      allowed,   0, 4,   encodeStackOp,      0x37},
    {"pshx",    blank,      allowed,   0, 4,   encodeInherent6801, 0x3c},
    {"pula",    blank,      allowed,   0, 4,   encodeInherent,     0x32},
    {"pulb",    blank,      allowed,   0, 4,   encodeInherent,     0x33},
    {"pulx",    blank,      allowed,   0, 5,   encodeInherent6801, 0x38},
    {"rmb",     expression, allowed,   0, 0,   reserveDirective,   0},
    {"rol",     address,    allowed,   0, 4,   encodeMemoryModify, 0x49},
    {"rola",    blank,      allowed,   0, 2,   encodeInherent,     0x49},
    {"rolb",    blank,      allowed,   0, 2,   encodeInherent,     0x59},
    {"ror",     address,    allowed,   0, 4,   encodeMemoryModify, 0x46},
    {"rora",    blank,      allowed,   0, 2,   encodeInherent,     0x46},
    {"rorb",    blank,      allowed,   0, 2,   encodeInherent,     0x56},
    {"rti",     blank,      allowed,   0, 10,  encodeInherent,     0x3b},
    {"rts",     blank,      allowed,   0, 5,   encodeInherent,     0x39},
    {"sba",     blank,      allowed,   0, 2,   encodeInherent,     0x10},
    {"sbca",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x82},
    {"sbcb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc2},
    {"sec",     blank,      allowed,   0, 2,   encodeInherent,     0x0d},
    {"sei",     blank,      allowed,   0, 2,   encodeInherent,     0x0f},
    {"set",     expression, required,  0, 0,   equateDirective,    1},
    {"sev",     blank,      allowed,   0, 2,   encodeInherent,     0x0b},
    {"sta",     address,    allowed,   0, 3,   encodeStore,        0x87},
    {"staa",    address,    allowed,   0, 3,   encodeStore,        0x87},
    {"stab",    address,    allowed,   0, 3,   encodeStore,        0xc7},
    {"stad",    address,    allowed,   0, 4,   encodeStoreD,       0xcd},
    {"stb",     address,    allowed,   0, 3,   encodeStore,        0xc7},
    {"stc",     blank,      allowed,   0, 2,   encodeInherent,     0x0d},
    {"std",     address,    allowed,   0, 4,   encodeStoreD,       0xcd},
    {"sti",     blank,      allowed,   0, 2,   encodeInherent,     0x0f},
    {"struct",  structure,  forbidden, 0, 0,   structDirective,    0},
    {"sts",     address,    allowed,   0, 4,   encodeStore,        0x8f},
    {"stv",     blank,      allowed,   0, 2,   encodeInherent,     0x0b},
    {"stx",     address,    allowed,   0, 4,   encodeStore,        0xcf},
    {"suba",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x80},
    {"subb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc0},
    {"subd",    immOrAddr,  allowed,   0, 4,   encodeAccD,         0x83},
    {"swi",     blank,      allowed,   0, 12,  encodeInherent,     0x3f},
    {"tab",     blank,      allowed,   0, 2,   encodeInherent,     0x16},
    {"tap",     blank,      allowed,   0, 2,   encodeInherent,     0x06},
    {"tba",     blank,      allowed,   0, 2,   encodeInherent,     0x17},
    {"title",   text,       forbidden, 0, 0,   listingControl,     3},
    {"tpa",     blank,      allowed,   0, 2,   encodeInherent,     0x07},
    {"tst",     address,    allowed,   0, 4,   encodeMemoryModify, 0x4d},
    {"tsta",    blank,      allowed,   0, 2,   encodeInherent,     0x4d},
    {"tstb",    blank,      allowed,   0, 2,   encodeInherent,     0x5d},
    {"tsx",     blank,      allowed,   0, 4,   encodeStackOp,      0x30},
    {"txs",     blank,      allowed,   0, 4,   encodeStackOp,      0x35},
    {"wai",     blank,      allowed,   0, 9,   encodeInherent,     0x3e},
    {"xora",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0x88},
    {"xorb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         0xc8},
    {nullptr,   expression, required,  0, 0,   equateDirective,    1},
    // clang-format on
};

// Serves both as the number of named rows, 174 - 1 = 173, and as the position of the nameless row.
// Loops over names must stop here, because the row at this position has a null name.
constexpr std::size_t namedRowCount = std::size(opcodeTable) - 1;

// The directives of the classic Motorola layout, and the dotted names of others, found before
// the rows above with --motorola; nop (the instruction without a count) and opt (ignored, its
// options and all) take the place of the rows of their names.
constexpr OpcodeEntry classicTable[] = {
    // clang-format off
    {".byte",    byteList,   allowed,   0, 0,   byteData,           0},
    {".equ",     expression, required,  0, 0,   equateDirective,    0},
    {".include", text,       forbidden, 0, 0,   includeDirective,   0},
    {".org",     expression, allowed,   0, 0,   orgDirective,       0},
    {".word",    wordList,   allowed,   0, 0,   wordData,           0},
    {"cpu",      expression, forbidden, 0, 0,   cpuDirective,       0},
    {"ifdef",    noParse,    forbidden, 1, 0,   ifdefDirective,     1},
    {"ifndef",   noParse,    forbidden, 1, 0,   ifdefDirective,     0},
    {"nam",      noParse,    forbidden, 0, 0,   headingDirective,   1},
    {"name",     noParse,    forbidden, 0, 0,   headingDirective,   1},
    {"nop",      blank,      allowed,   0, 2,   encodeInherent,     0x01},
    {"opt",      noParse,    forbidden, 0, 0,   headingDirective,   0},
    {"rend",     blank,      forbidden, 0, 0,   rendDirective,      0},
    {"rorg",     expression, forbidden, 0, 0,   rorgDirective,      0},
    {"spc",      noParse,    forbidden, 0, 0,   headingDirective,   0},
    {"ttl",      noParse,    forbidden, 0, 0,   headingDirective,   1},
    // clang-format on
};

// Compares by character code, and a name that is the start of another comes first, so "asl"
// precedes "asla". Neither row may be the nameless one, as a string_view cannot be made from a
// null pointer.
constexpr bool byName(const OpcodeEntry& a, const OpcodeEntry& b) {
  return std::string_view(a.name) < std::string_view(b.name);
}

// The rows are sorted by name, every name strictly after the one before it.
constexpr bool namesStrictlyAscending() {
  // Starts at 1 because each row is compared with the one before it, and stops before the nameless
  // row.
  for (std::size_t i = 1; i < namedRowCount; ++i)
    if (!byName(opcodeTable[i - 1], opcodeTable[i]))
      return false;
  return true;
}

// A row added or removed has to be counted here as well, and the number of named rows in the tests
// changes with it.
static_assert(std::size(opcodeTable) == 174);
// namedOpcodeRows promises this order. Being strict, the check also rules out a repeated name,
// whose second row could never be found: the probe would stop at the first row with the same word.
static_assert(namesStrictlyAscending());
// assignmentRow takes the last row without looking at it, so a named row appended after the
// nameless one has to stop the build.
static_assert(opcodeTable[namedRowCount].name == nullptr);

// A strlen that can run during compilation. The name must not be null, so callers pass rows of the
// classic table or named rows of the main one.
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
      // A capital letter in a row would make that row unreachable when case is ignored, because
      // the name looked up is folded and the row's is not. Dots and underscores are refused here
      // too; dotted names belong to the classic table.
      if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
        return false;
    }
  }
  return true;
}
static_assert(namesAreLowerCase());

// Gives 7 for the present rows, the length of "disable", "include" and "memsize". Look-ups use it
// to turn away longer names before hashing, so it follows the table by itself when a longer row is
// added.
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

// 1024 slots for 173 rows leave about five in six empty, which keeps the probes short. slotOf
// shifts by 64 minus this number, so the two cannot drift apart.
constexpr unsigned indexBits = 10;
// Has to be a power of two, because probing wraps round with the mask indexSlots - 1.
constexpr std::size_t indexSlots = std::size_t{1} << indexBits;
// Cannot be zero, since 0 is the number of a real row, that of "aba".
constexpr std::uint8_t emptySlot = 0xff;
static_assert(namedRowCount < emptySlot, "a row number fits below the mark of an empty slot");

// The top bits of the product with the golden ratio.
constexpr std::size_t slotOf(std::uint64_t word) {
  // The product wraps modulo 2 to the 64th and the shift by 54 keeps its top ten bits, a slot from
  // 0 to 1023. Carries only move upwards, so the top bits depend on every character, while the low
  // bits would depend on the first ones alone. For example "aba" is the word 0x616261 and lands in
  // slot 315, while "abx", 0x786261, lands in slot 250.
  return static_cast<std::size_t>(word * 0x9e3779b97f4a7c15ULL >> (64 - indexBits));
}

// The slots hold one-byte row numbers and the words are stored by row, not by slot, so a single
// number leads both to the word to compare and to the row to return.
struct NameIndex {
  std::uint8_t row[indexSlots];
  std::uint64_t word[namedRowCount];
  std::size_t longestProbe; ///< most slots the name of a row looks at
};

// Open addressing with linear probing.
constexpr NameIndex makeNameIndex() {
  // The braces zero everything, which constant evaluation needs before reading longestProbe in the
  // max below. The slots still have to be overwritten, because a zero there would mean row 0.
  NameIndex index{};
  for (std::uint8_t& row : index.row)
    row = emptySlot;
  // Rows are only ever added, never moved or removed, so no gap can open between a name's first
  // slot and the slot it ends up in. findWord relies on this when it gives up at the first empty
  // slot.
  for (std::size_t i = 0; i < namedRowCount; ++i) {
    index.word[i] = nameWord(opcodeTable[i].name);
    std::size_t slot = slotOf(index.word[i]);
    // Counts the home slot too: a row placed without a collision has a probe length of 1.
    std::size_t probe = 1;
    // The mask takes slot 1023 on to slot 0. The loop ends because there are far more slots than
    // rows.
    for (; index.row[slot] != emptySlot; slot = (slot + 1) & (indexSlots - 1))
      ++probe;
    index.row[slot] = static_cast<std::uint8_t>(i);
    index.longestProbe = std::max(index.longestProbe, probe);
  }
  return index;
}

constexpr NameIndex nameIndex = makeNameIndex();
// Limits the search for an existing name to four slots. New rows that happen to cluster fail here
// during compilation, not as slower look-ups at run time.
static_assert(nameIndex.longestProbe <= 4, "the hash spreads the names");

// The row whose name is word, or nullptr.
const OpcodeEntry* findWord(std::uint64_t word) {
  // Has to follow the same path as makeNameIndex, starting from the same slot with the same step
  // and wrap. No counter is needed, since 1024 - 173 = 851 slots are empty and an unknown name
  // reaches one of them.
  for (std::size_t slot = slotOf(word);; slot = (slot + 1) & (indexSlots - 1)) {
    const std::uint8_t row = nameIndex.row[slot];
    // Must come before the word is compared: 255 used as a row number would read past the 173
    // words.
    if (row == emptySlot)
      return nullptr;
    // The whole word is compared, so two names that share a slot are never confused. It holds no
    // more than eight characters, however, so callers have to reject longer names by their length.
    if (nameIndex.word[row] == word)
      return &opcodeTable[row];
  }
}

// The classic names are written in lower case too, each fits one word, and none repeats.
constexpr bool classicNamesFit() {
  for (std::size_t i = 0; i < std::size(classicTable); ++i) {
    // Eight is the exact limit here, as ".include" fills the word completely.
    if (nameLength(classicTable[i].name) > 8)
      return false;
    // Capitals alone are refused, unlike in the main table, because several of these names begin
    // with a dot.
    for (const char* c = classicTable[i].name; *c != '\0'; ++c)
      if (*c >= 'A' && *c <= 'Z')
        return false;
    // The scan does not need the order; comparing neighbours strictly is how a repeated name is
    // caught. The first row has no neighbour before it.
    if (i > 0 && !byName(classicTable[i - 1], classicTable[i]))
      return false;
  }
  return true;
}
static_assert(classicNamesFit());

// Holds the names as words at the same positions as their rows, so the scan compares integers and
// uses the matching position as the row number.
struct ClassicWords {
  std::uint64_t word[std::size(classicTable)];
};

constexpr ClassicWords makeClassicWords() {
  ClassicWords words{};
  for (std::size_t i = 0; i < std::size(classicTable); ++i)
    words.word[i] = nameWord(classicTable[i].name);
  return words;
}

constexpr ClassicWords classicWords = makeClassicWords();

// The row of the classic layout whose name, folded to lower case, is folded (a name of at most
// eight characters), or else the row of the table above.
[[gnu::noinline]] const OpcodeEntry* findClassicWord(std::size_t length, std::uint64_t folded) {
  // Without this test ".includes" would match ".include", since their first eight characters, and
  // so their words, are equal.
  if (length > 8)
    return nullptr;
  // Scanned before the main table so that a row here hides one of the same name there: "nop" gives
  // the inherent instruction without an operand, and "opt" goes to headingDirective instead of
  // optimizeDirective. With 16 rows a plain scan is enough.
  for (std::size_t i = 0; i < std::size(classicTable); ++i)
    if (classicWords.word[i] == folded)
      return &classicTable[i];
  // An eight-character name that is not a classic one, such as "__6801__", ends here, because the
  // main rows have at most seven characters.
  return length > longestName() ? nullptr : findWord(folded);
}

} // namespace

// Measures the name up to its terminating NUL, so name must not be null. The three overloads lead
// into one another, and the last does the search.
const OpcodeEntry* findOpcode(const Assembler& as, const char* name) {
  return findOpcode(as, std::string_view(name));
}

const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name) {
  return findOpcode(as, name, nameWord(name));
}

// Only the size of name is read here; its characters are taken from word. A caller that passes a
// word belonging to another name gets that other name's row.
const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name, std::uint64_t word) {
  const NameComparison compare = as.options.opcodeCompare;
  // The classic layout ignores case, as -i does, and has rows of its own.
  if (compare == NameComparison::IgnoringCase && as.options.dialect.hasClassicDirectives())
    return findClassicWord(name.size(), foldCaseWord(word));
  // A name longer than every row's matches none, under either comparison.
  if (name.size() > longestName())
    return nullptr;
  // The rows' words are lower case, so the word has to be brought to the form the comparison asks
  // for before hashing. Folding it later would start the search in the wrong slot.
  return findWord(comparedWord(compare, word));
}

// No search can return this row: it is left out of the index, and an empty name has the word 0,
// which no row has.
const OpcodeEntry& assignmentRow() { return opcodeTable[namedRowCount]; }

// The equ row's place in the table, found when the program is built.
constexpr std::size_t equateRowIndex() {
  // The loop needs no bound. It runs only during compilation, and if "equ" were missing it would
  // reach the null name, which is not a constant expression, so the build would stop.
  std::size_t i = 0;
  while (std::string_view(opcodeTable[i].name) != "equ")
    ++i;
  return i;
}

constexpr std::size_t equateIndex = equateRowIndex();

// Lets a caller that has already recognised the name skip the hash. The reference stays valid for
// the whole run, like every row pointer returned here, because the tables are static constants.
const OpcodeEntry& equateRow() { return opcodeTable[equateIndex]; }

// The count leaves out the nameless row, so users of the span can read every name without a null
// check. The classic rows are not part of it.
std::span<const OpcodeEntry> namedOpcodeRows() { return {opcodeTable, namedRowCount}; }

} // namespace zelk
