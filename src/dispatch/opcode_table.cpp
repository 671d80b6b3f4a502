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
#include "directives/messages.h"
#include "directives/repeat.h"
#include "directives/section_directives.h"
#include "directives/structures.h"
#include "frontend/bit_operand.h"
#include "isa/instruction_set.h"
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

// The argument of an instruction row: its mnemonic in the instruction set, whose forms give
// the encoder each addressing mode's opcode and cycles. An alias names the mnemonic it stands
// for; a name that is no mnemonic of the instruction set does not compile.
consteval std::uint16_t of(std::string_view mnemonic) { return mnemonicIndex(mnemonic); }

// nop with a count repeats the opcode.
constexpr std::uint16_t nopOpcode = opcodeOf("nop", AddressMode::Inherent);

// Every mnemonic and directive, sorted by name, then the nameless row of `label = expression`.
// Columns: name, operand kind, label rule, conditional, cycles, handler, argument. The cycles
// of an instruction row are what the listing shows when its operand cannot be read; the
// encoder sets those of the instruction it places from the instruction set.
constexpr OpcodeEntry opcodeTable[] = {
    // clang-format off
    {"aba",     blank,      allowed,   0, 2,   encodeInherent,     of("aba")},
    {"abx",     blank,      allowed,   0, 3,   encodeInherent,     of("abx")},
    {"adca",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("adca")},
    {"adcb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("adcb")},
    {"adda",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("adda")},
    {"addb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("addb")},
    {"addd",    immOrAddr,  allowed,   0, 4,   encodeLoad16,       of("addd")},
    {"align",   optExpr,    forbidden, 0, 0,   alignDirective,     1},
    {"anda",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("anda")},
    {"andb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("andb")},
    {"asl",     address,    allowed,   0, 4,   encodeMemoryModify, of("asl")},
    {"asla",    blank,      allowed,   0, 2,   encodeInherent,     of("asla")},
    {"aslb",    blank,      allowed,   0, 2,   encodeInherent,     of("aslb")},
    {"asld",    blank,      allowed,   0, 3,   encodeInherent,     of("asld")},
    {"asr",     address,    allowed,   0, 4,   encodeMemoryModify, of("asr")},
    {"asra",    blank,      allowed,   0, 2,   encodeInherent,     of("asra")},
    {"asrb",    blank,      allowed,   0, 2,   encodeInherent,     of("asrb")},
    {"bcc",     expression, allowed,   0, 4,   encodeBranch,       of("bcc")},
    {"bcs",     expression, allowed,   0, 4,   encodeBranch,       of("bcs")},
    {"beq",     expression, allowed,   0, 4,   encodeBranch,       of("beq")},
    {"bge",     expression, allowed,   0, 4,   encodeBranch,       of("bge")},
    {"bgt",     expression, allowed,   0, 4,   encodeBranch,       of("bgt")},
    {"bhi",     expression, allowed,   0, 4,   encodeBranch,       of("bhi")},
    {"bhs",     expression, allowed,   0, 4,   encodeBranch,       of("bcc")},
    {"bita",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("bita")},
    {"bitb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("bitb")},
    {"ble",     expression, allowed,   0, 4,   encodeBranch,       of("ble")},
    {"blo",     expression, allowed,   0, 4,   encodeBranch,       of("bcs")},
    {"bls",     expression, allowed,   0, 4,   encodeBranch,       of("bls")},
    {"blt",     expression, allowed,   0, 4,   encodeBranch,       of("blt")},
    {"bmi",     expression, allowed,   0, 4,   encodeBranch,       of("bmi")},
    {"bne",     expression, allowed,   0, 4,   encodeBranch,       of("bne")},
    {"bpl",     expression, allowed,   0, 4,   encodeBranch,       of("bpl")},
    {"bra",     expression, allowed,   0, 255, encodeJump,         1},
    {"brn",     expression, allowed,   0, 4,   encodeBranch,       of("brn")},
    {"bsr",     expression, allowed,   0, 255, encodeCall,         1},
    {"bss",     blank,      forbidden, 0, 0,   segmentDirective,   2},
    {"bvc",     expression, allowed,   0, 4,   encodeBranch,       of("bvc")},
    {"bvs",     expression, allowed,   0, 4,   encodeBranch,       of("bvs")},
    {"cba",     blank,      allowed,   0, 2,   encodeInherent,     of("cba")},
    {"clc",     blank,      allowed,   0, 2,   encodeInherent,     of("clc")},
    {"cli",     blank,      allowed,   0, 2,   encodeInherent,     of("cli")},
    {"clr",     address,    allowed,   0, 4,   encodeMemoryModify, of("clr")},
    {"clra",    blank,      allowed,   0, 2,   encodeInherent,     of("clra")},
    {"clrb",    blank,      allowed,   0, 2,   encodeInherent,     of("clrb")},
    {"clv",     blank,      allowed,   0, 2,   encodeInherent,     of("clv")},
    {"cmap",    cmap,       forbidden, 0, 0,   cmapDirective,      0},
    {"cmpa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("cmpa")},
    {"cmpb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("cmpb")},
    {"code",    blank,      forbidden, 0, 0,   segmentDirective,   0},
    {"com",     address,    allowed,   0, 4,   encodeMemoryModify, of("com")},
    {"coma",    blank,      allowed,   0, 2,   encodeInherent,     of("coma")},
    {"comb",    blank,      allowed,   0, 2,   encodeInherent,     of("comb")},
    {"cpx",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       of("cpx")},
    {"daa",     blank,      allowed,   0, 2,   encodeInherent,     of("daa")},
    {"data",    blank,      forbidden, 0, 0,   segmentDirective,   1},
    {"db",      byteList,   allowed,   0, 0,   byteData,           0},
    {"dd",      wordList,   allowed,   0, 0,   wordData,           1},
    {"dec",     address,    allowed,   0, 4,   encodeMemoryModify, of("dec")},
    {"deca",    blank,      allowed,   0, 2,   encodeInherent,     of("deca")},
    {"decb",    blank,      allowed,   0, 2,   encodeInherent,     of("decb")},
    {"des",     blank,      allowed,   0, 4,   encodeInherent,     of("des")},
    {"dex",     blank,      allowed,   0, 4,   encodeInherent,     of("dex")},
    {"disable", blank,      allowed,   0, 2,   encodeInherent,     of("sei")},
    {"ds",      expression, allowed,   0, 0,   reserveDirective,   0},
    {"dw",      wordList,   allowed,   0, 0,   wordData,           0},
    {"else",    blank,      forbidden, 1, 0,   elseDirective,      0},
    {"enable",  blank,      allowed,   0, 2,   encodeInherent,     of("cli")},
    {"end",     optExpr,    forbidden, 0, 0,   endDirective,       0},
    {"endif",   blank,      forbidden, 1, 0,   endifDirective,     0},
    {"endm",    blank,      forbidden, 0, 0,   returnArgument,     27},
    {"eora",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("eora")},
    {"eorb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("eorb")},
    {"equ",     expression, required,  0, 0,   equateDirective,    0},
    {"exitm",   blank,      forbidden, 0, 0,   endMacroExpansion,  0},
    {"fcb",     wordList,   allowed,   0, 0,   byteData,           0},
    {"fcc",     text,       allowed,   0, 0,   byteData,           0},
    {"fcw",     wordList,   allowed,   0, 0,   wordData,           0},
    {"fdb",     wordList,   allowed,   0, 0,   wordData,           0},
    {"if",      expression, forbidden, 1, 0,   ifDirective,        0},
    {"inc",     address,    allowed,   0, 4,   encodeMemoryModify, of("inc")},
    {"inca",    blank,      allowed,   0, 2,   encodeInherent,     of("inca")},
    {"incb",    blank,      allowed,   0, 2,   encodeInherent,     of("incb")},
    {"include", text,       forbidden, 0, 0,   includeDirective,   0},
    {"ins",     blank,      allowed,   0, 4,   encodeInherent,     of("ins")},
    {"inx",     blank,      allowed,   0, 4,   encodeInherent,     of("inx")},
    {"jmp",     address,    allowed,   0, 255, encodeJump,         0},
    {"jsr",     address,    allowed,   0, 255, encodeCall,         0},
    {"lda",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("ldaa")},
    {"ldaa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("ldaa")},
    {"ldab",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("ldab")},
    {"ldad",    immOrAddr,  allowed,   0, 3,   encodeLoad16,       of("ldd")},
    {"ldb",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("ldab")},
    {"ldd",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       of("ldd")},
    {"lds",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       of("lds")},
    {"ldx",     immOrAddr,  allowed,   0, 3,   encodeLoad16,       of("ldx")},
    {"list",    blank,      forbidden, 0, 0,   listingControl,     1},
    {"local",   blank,      forbidden, 0, 0,   returnArgument,     27},
    {"lsl",     address,    allowed,   0, 4,   encodeMemoryModify, of("asl")},
    {"lsla",    blank,      allowed,   0, 2,   encodeInherent,     of("asla")},
    {"lslb",    blank,      allowed,   0, 2,   encodeInherent,     of("aslb")},
    {"lsld",    blank,      allowed,   0, 3,   encodeInherent,     of("asld")},
    {"lsr",     address,    allowed,   0, 4,   encodeMemoryModify, of("lsr")},
    {"lsra",    blank,      allowed,   0, 2,   encodeInherent,     of("lsra")},
    {"lsrb",    blank,      allowed,   0, 2,   encodeInherent,     of("lsrb")},
    {"lsrd",    blank,      allowed,   0, 3,   encodeInherent,     of("lsrd")},
    {"macro",   noParse,    required,  0, 0,   macroDirective,     0},
    {"memsize", expression, forbidden, 0, 0,   memsizeDirective,   0},
    {"mul",     blank,      allowed,   0, 10,  encodeInherent,     of("mul")},
    {"neg",     address,    allowed,   0, 4,   encodeMemoryModify, of("neg")},
    {"nega",    blank,      allowed,   0, 2,   encodeInherent,     of("nega")},
    {"negb",    blank,      allowed,   0, 2,   encodeInherent,     of("negb")},
    {"nolist",  blank,      forbidden, 0, 0,   listingControl,     0},
    {"noopt",   blank,      forbidden, 0, 0,   optimizeDirective,  0xffff},
    {"nop",     optExpr,    allowed,   0, 2,   nopDirective,       nopOpcode},
    {"opt",     blank,      forbidden, 0, 0,   optimizeDirective,  0},
    {"ora",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("oraa")},
    {"oraa",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("oraa")},
    {"orab",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("orab")},
    {"orb",     immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("orab")},
    {"org",     expression, allowed,   0, 0,   orgDirective,       0},
    {"page",    optExpr,    forbidden, 0, 0,   listingControl,     2},
    {"psha",    blank,      allowed,   0, 4,   encodeInherent,     of("psha")},
    {"pshb",    blank,      allowed,   0, 4,   encodeInherent,     of("pshb")},
    {"pshx",    blank,      allowed,   0, 4,   encodeInherent,     of("pshx")},
    {"pula",    blank,      allowed,   0, 4,   encodeInherent,     of("pula")},
    {"pulb",    blank,      allowed,   0, 4,   encodeInherent,     of("pulb")},
    {"pulx",    blank,      allowed,   0, 5,   encodeInherent,     of("pulx")},
    {"rmb",     expression, allowed,   0, 0,   reserveDirective,   0},
    {"rol",     address,    allowed,   0, 4,   encodeMemoryModify, of("rol")},
    {"rola",    blank,      allowed,   0, 2,   encodeInherent,     of("rola")},
    {"rolb",    blank,      allowed,   0, 2,   encodeInherent,     of("rolb")},
    {"ror",     address,    allowed,   0, 4,   encodeMemoryModify, of("ror")},
    {"rora",    blank,      allowed,   0, 2,   encodeInherent,     of("rora")},
    {"rorb",    blank,      allowed,   0, 2,   encodeInherent,     of("rorb")},
    {"rti",     blank,      allowed,   0, 10,  encodeInherent,     of("rti")},
    {"rts",     blank,      allowed,   0, 5,   encodeInherent,     of("rts")},
    {"sba",     blank,      allowed,   0, 2,   encodeInherent,     of("sba")},
    {"sbca",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("sbca")},
    {"sbcb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("sbcb")},
    {"sec",     blank,      allowed,   0, 2,   encodeInherent,     of("sec")},
    {"sei",     blank,      allowed,   0, 2,   encodeInherent,     of("sei")},
    {"set",     expression, required,  0, 0,   equateDirective,    1},
    {"sev",     blank,      allowed,   0, 2,   encodeInherent,     of("sev")},
    {"sta",     address,    allowed,   0, 3,   encodeStore,        of("staa")},
    {"staa",    address,    allowed,   0, 3,   encodeStore,        of("staa")},
    {"stab",    address,    allowed,   0, 3,   encodeStore,        of("stab")},
    {"stad",    address,    allowed,   0, 4,   encodeStore,        of("std")},
    {"stb",     address,    allowed,   0, 3,   encodeStore,        of("stab")},
    {"stc",     blank,      allowed,   0, 2,   encodeInherent,     of("sec")},
    {"std",     address,    allowed,   0, 4,   encodeStore,        of("std")},
    {"sti",     blank,      allowed,   0, 2,   encodeInherent,     of("sei")},
    {"struct",  structure,  forbidden, 0, 0,   structDirective,    0},
    {"sts",     address,    allowed,   0, 4,   encodeStore,        of("sts")},
    {"stv",     blank,      allowed,   0, 2,   encodeInherent,     of("sev")},
    {"stx",     address,    allowed,   0, 4,   encodeStore,        of("stx")},
    {"suba",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("suba")},
    {"subb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("subb")},
    {"subd",    immOrAddr,  allowed,   0, 4,   encodeLoad16,       of("subd")},
    {"swi",     blank,      allowed,   0, 12,  encodeInherent,     of("swi")},
    {"tab",     blank,      allowed,   0, 2,   encodeInherent,     of("tab")},
    {"tap",     blank,      allowed,   0, 2,   encodeInherent,     of("tap")},
    {"tba",     blank,      allowed,   0, 2,   encodeInherent,     of("tba")},
    {"title",   text,       forbidden, 0, 0,   listingControl,     3},
    {"tpa",     blank,      allowed,   0, 2,   encodeInherent,     of("tpa")},
    {"tst",     address,    allowed,   0, 4,   encodeMemoryModify, of("tst")},
    {"tsta",    blank,      allowed,   0, 2,   encodeInherent,     of("tsta")},
    {"tstb",    blank,      allowed,   0, 2,   encodeInherent,     of("tstb")},
    {"tsx",     blank,      allowed,   0, 4,   encodeInherent,     of("tsx")},
    {"txs",     blank,      allowed,   0, 4,   encodeInherent,     of("txs")},
    {"wai",     blank,      allowed,   0, 9,   encodeInherent,     of("wai")},
    {"xora",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("eora")},
    {"xorb",    immOrAddr,  allowed,   0, 2,   encodeAcc8,         of("eorb")},
    {nullptr,   expression, required,  0, 0,   equateDirective,    1},
    // clang-format on
};

// Serves both as the number of named rows, 174 - 1 = 173, and as the position of the nameless row.
// Loops over names must stop here, because the row at this position has a null name.
constexpr std::size_t namedRowCount = std::size(opcodeTable) - 1;

// aim, oim, eim, tim: the operand is read in two parts, the mask and the address; a part that
// is refused has been reported, as any operand the parser refuses.
ErrorCode bitOperation(Assembler& as, std::uint16_t mnemonic) {
  if (!parseBitOperand(as))
    return ErrorCode::None;
  return encodeBitOperation(as, mnemonic);
}

// The mnemonics that only the HD6301 has, sorted by name: found only while the run's processor
// is one, so that for every other processor they are names like any other (a 6800 source may
// call a label tim). The table above holds the 6801's too, which a 6800 refuses as it always has.
constexpr OpcodeEntry hd6301Table[] = {
    // clang-format off
    {"aim",     noParse,    allowed,   0, 6,   bitOperation,       of("aim")},
    {"eim",     noParse,    allowed,   0, 6,   bitOperation,       of("eim")},
    {"oim",     noParse,    allowed,   0, 6,   bitOperation,       of("oim")},
    {"slp",     blank,      allowed,   0, 4,   encodeInherent,     of("slp")},
    {"tim",     noParse,    allowed,   0, 4,   bitOperation,       of("tim")},
    {"xgdx",    blank,      allowed,   0, 2,   encodeInherent,     of("xgdx")},
    // clang-format on
};

struct HD6301Words {
  std::uint64_t word[std::size(hd6301Table)];
};

constexpr HD6301Words makeHD6301Words() {
  HD6301Words words{};
  for (std::size_t i = 0; i < std::size(hd6301Table); ++i)
    words.word[i] = nameWord(hd6301Table[i].name);
  return words;
}

constexpr HD6301Words hd6301Words = makeHD6301Words();

// No added name is one of the table above, whose row would hide it.
constexpr bool addedNamesAreNew() {
  for (const OpcodeEntry& added : hd6301Table)
    for (std::size_t i = 0; i < namedRowCount; ++i)
      if (std::string_view(added.name) == opcodeTable[i].name)
        return false;
  return true;
}
static_assert(addedNamesAreNew());

// The row of a name the HD6301 adds to the table above, or nullptr.
[[gnu::noinline]] const OpcodeEntry* findAddedWord(std::uint64_t word) {
  for (std::size_t i = 0; i < std::size(hd6301Table); ++i)
    if (hd6301Words.word[i] == word)
      return &hd6301Table[i];
  return nullptr;
}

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
    {"fcc",      noParse,    allowed,   0, 0,   classicTextData,    0},
    {"ifdef",    noParse,    forbidden, 1, 0,   ifdefDirective,     1},
    {"ifndef",   noParse,    forbidden, 1, 0,   ifdefDirective,     0},
    {"nam",      noParse,    forbidden, 0, 0,   headingDirective,   1},
    {"name",     noParse,    forbidden, 0, 0,   headingDirective,   1},
    {"nogen",    noParse,    forbidden, 0, 0,   headingDirective,   0},
    {"nop",      blank,      allowed,   0, 2,   encodeInherent,     of("nop")},
    {"opt",      noParse,    forbidden, 0, 0,   headingDirective,   0},
    {"rend",     blank,      forbidden, 0, 0,   rendDirective,      0},
    {"rorg",     expression, forbidden, 0, 0,   rorgDirective,      0},
    {"spc",      noParse,    forbidden, 0, 0,   headingDirective,   0},
    {"ttl",      noParse,    forbidden, 0, 0,   headingDirective,   1},
    // clang-format on
};

// The directives a source for the asl assembler adds to the classic ones, found before them
// with --dialect=asl.
constexpr OpcodeEntry aslTable[] = {
    // clang-format off
    {"listing",  noParse,    forbidden, 0, 0,   listingSwitch,      0},
    {"newpage",  blank,      forbidden, 0, 0,   listingControl,     2},
    // clang-format on
};

// The directives of sources written for crasm, found before ZELK's own rows with
// --dialect=crasm; the classic layout's are not taken there.
constexpr OpcodeEntry crasmTable[] = {
    // clang-format off
    {"align",    noParse,    allowed,   0, 0,   alignParity,        0},
    {"asc",      text,       allowed,   0, 0,   byteData,           0},
    {"clist",    noParse,    forbidden, 0, 0,   switchByWord,       0},
    {"code",     blank,      forbidden, 0, 0,   sectionDirective,   0},
    {"cpu",      expression, forbidden, 0, 0,   cpuDirective,       0},
    {"ddb",      wordList,   allowed,   0, 0,   wordData,           2},
    {"dl",       wordList,   allowed,   0, 0,   wordData,           1},
    {"ds",       wordList,   allowed,   0, 0,   filledSpace,        0},
    {"dummy",    blank,      forbidden, 0, 0,   sectionDirective,   1},
    {"endc",     blank,      forbidden, 1, 0,   endifDirective,     0},
    {"equ",      expression, required,  0, 0,   equateDirective,    1},
    {"fail",     noParse,    forbidden, 0, 0,   failDirective,      0},
    {"ilist",    noParse,    forbidden, 0, 0,   switchByWord,       0},
    {"include",  noParse,    forbidden, 0, 0,   bareInclude,        0},
    {"list",     noParse,    forbidden, 0, 0,   switchByWord,       1},
    {"mlist",    noParse,    forbidden, 0, 0,   switchByWord,       0},
    {"nam",      noParse,    forbidden, 0, 0,   headingDirective,   1},
    {"output",   noParse,    forbidden, 0, 0,   outputFormat,       0},
    {"page",     noParse,    forbidden, 0, 0,   pageBySize,         0},
    {"skip",     noParse,    forbidden, 0, 0,   headingDirective,   0},
    // clang-format on
};

// The directives of the extensions, found before every other row while the extensions are on:
// without them each name is an ordinary one (a label, a macro), as it always was. align takes
// a fill byte after its boundary there.
constexpr OpcodeEntry extensionTable[] = {
    // clang-format off
    {"align",   cmap,       forbidden, 0, 0,   alignDirective,     2},
    {"assert",  cmap,       forbidden, 0, 0,   assertDirective,    0},
    {"elseif",  expression, forbidden, 1, 0,   elseifDirective,    0},
    {"endr",    blank,      forbidden, 0, 0,   endRepeatDirective, 0},
    {"endw",    blank,      forbidden, 0, 0,   endRepeatDirective, 1},
    {"error",   text,       forbidden, 0, 0,   messageDirective,   2},
    {"fill",    wordList,   allowed,   0, 0,   fillDirective,      0},
    {"ifb",     noParse,    forbidden, 1, 0,   ifBlankDirective,   1},
    {"ifdef",   noParse,    forbidden, 1, 0,   ifdefDirective,     1},
    {"ifnb",    noParse,    forbidden, 1, 0,   ifBlankDirective,   0},
    {"ifndef",  noParse,    forbidden, 1, 0,   ifdefDirective,     0},
    {"irp",     noParse,    allowed,   0, 0,   irpDirective,       0},
    {"message", text,       forbidden, 0, 0,   messageDirective,   0},
    {"rept",    expression, allowed,   0, 0,   reptDirective,      0},
    {"warning", text,       forbidden, 0, 0,   messageDirective,   1},
    {"while",   expression, forbidden, 1, 0,   whileDirective,     0},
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

static_assert(std::size(opcodeTable) == 174);

static_assert(namesStrictlyAscending());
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

// The names of a dialect's rows are written in lower case too, each fits one word, and none
// repeats.
template <std::size_t count> constexpr bool dialectNamesFit(const OpcodeEntry (&rows)[count]) {
  for (std::size_t i = 0; i < count; ++i) {
    if (nameLength(rows[i].name) > 8)
      return false;
    for (const char* c = rows[i].name; *c != '\0'; ++c)
      if (*c >= 'A' && *c <= 'Z')
        return false;
    if (i > 0 && !byName(rows[i - 1], rows[i]))
      return false;
  }
  return true;
}
static_assert(dialectNamesFit(classicTable) && dialectNamesFit(aslTable) &&
              dialectNamesFit(crasmTable));

// The names of the extensions are written in lower case, each fits one word, in order.
constexpr bool extensionNamesFit() {
  for (std::size_t i = 0; i < std::size(extensionTable); ++i) {
    if (nameLength(extensionTable[i].name) > 8)
      return false;
    for (const char* c = extensionTable[i].name; *c != '\0'; ++c)
      if (!(*c >= 'a' && *c <= 'z'))
        return false;
    if (i > 0 && !byName(extensionTable[i - 1], extensionTable[i]))
      return false;
  }
  return true;
}
static_assert(extensionNamesFit());

struct ExtensionWords {
  std::uint64_t word[std::size(extensionTable)];
};

constexpr ExtensionWords makeExtensionWords() {
  ExtensionWords words{};
  for (std::size_t i = 0; i < std::size(extensionTable); ++i)
    words.word[i] = nameWord(extensionTable[i].name);
  return words;
}

constexpr ExtensionWords extensionWords = makeExtensionWords();

// The row of the extensions whose name is word (compared as the run compares names), or nullptr.
[[gnu::noinline]] const OpcodeEntry* findExtensionWord(std::size_t length, std::uint64_t word) {
  if (length > 8)
    return nullptr;
  for (std::size_t i = 0; i < std::size(extensionTable); ++i)
    if (extensionWords.word[i] == word)
      return &extensionTable[i];
  return nullptr;
}

// A dialect's rows found through a hash of their names' words, as the table above is: one
// multiplication and usually one comparison per name looked up.
constexpr unsigned dialectIndexBits = 6;
constexpr std::size_t dialectIndexSlots = std::size_t{1} << dialectIndexBits;

constexpr std::size_t dialectSlot(std::uint64_t word) {
  return static_cast<std::size_t>(word * 0xff51afd7ed558ccdULL >> (64 - dialectIndexBits));
}

struct DialectIndex {
  std::uint64_t word[dialectIndexSlots]; ///< a row's word, or 0 where there is none
  std::uint8_t row[dialectIndexSlots];
};

template <std::size_t count>
constexpr DialectIndex makeDialectIndex(const OpcodeEntry (&rows)[count]) {
  static_assert(count < dialectIndexSlots / 2, "the index keeps half of its slots free");
  DialectIndex index{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t word = nameWord(rows[i].name);
    std::size_t slot = dialectSlot(word);
    while (index.word[slot] != 0)
      slot = (slot + 1) % dialectIndexSlots;
    index.word[slot] = word;
    index.row[slot] = static_cast<std::uint8_t>(i);
  }
  return index;
}

constexpr DialectIndex classicIndex = makeDialectIndex(classicTable);
constexpr DialectIndex aslIndex = makeDialectIndex(aslTable);
constexpr DialectIndex crasmIndex = makeDialectIndex(crasmTable);

// The row of rows whose word is folded, or nullptr.
const OpcodeEntry* findDialectWord(const OpcodeEntry* rows, const DialectIndex& index,
                                   std::uint64_t folded) {
  for (std::size_t slot = dialectSlot(folded); index.word[slot] != 0;
       slot = (slot + 1) % dialectIndexSlots)
    if (index.word[slot] == folded)
      return &rows[index.row[slot]];
  return nullptr;
}

// The row of the dialect whose name, folded to lower case, is folded (a name of at most eight
// characters), or else the row of the table above.
[[gnu::noinline]] const OpcodeEntry* findClassicWord(const Assembler& as, std::size_t length,
                                                     std::uint64_t folded) {
  if (length > 8)
    return nullptr;
  if (as.options.dialect.hasCrasmDirectives) {
    if (const OpcodeEntry* row = findDialectWord(crasmTable, crasmIndex, folded))
      return row;
    return length > longestName() ? nullptr : findWord(folded);
  }
  if (as.options.dialect.hasAslDirectives)
    if (const OpcodeEntry* row = findDialectWord(aslTable, aslIndex, folded))
      return row;
  if (const OpcodeEntry* row = findDialectWord(classicTable, classicIndex, folded))
    return row;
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

// The row named name, whose first word is word, in the tables the run has besides the main one
// (the extensions' first), then in the main one.
[[gnu::noinline]] static const OpcodeEntry*
findWithExtraRows(const Assembler& as, std::string_view name, std::uint64_t word) {
  const NameComparison compare = as.options.opcodeCompare;
  if ((as.run.extraRows & rowsOfExtensions) != 0) {
    if (const OpcodeEntry* row = findExtensionWord(name.size(), comparedWord(compare, word)))
      return row;
  }
  const bool classic = (as.run.extraRows & rowsOfClassicLayout) != 0;
  const std::uint64_t compared = classic ? foldCaseWord(word) : comparedWord(compare, word);
  const OpcodeEntry* row = nullptr;
  if (classic)
    row = findClassicWord(as, name.size(), compared);
  else if (name.size() <= longestName())
    row = findWord(compared);
  // The processor's own mnemonics, where no other row has the name.
  if (row == nullptr && (as.run.extraRows & rowsOfProcessor) != 0 && name.size() <= longestName())
    row = findAddedWord(compared);
  return row;
}

const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name, std::uint64_t word) {
  if (as.run.extraRows != 0)
    return findWithExtraRows(as, name, word);
  // A name longer than every row's matches none, under either comparison.
  if (name.size() > longestName())
    return nullptr;
  return findWord(comparedWord(as.options.opcodeCompare, word));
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

const OpcodeEntry& dialectEquateRow(const Assembler& as) {
  const OpcodeEntry* row = findOpcode(as, "equ");
  return row != nullptr ? *row : equateRow();
}

// The count leaves out the nameless row, so users of the span can read every name without a null
// check. The classic rows are not part of it.
std::span<const OpcodeEntry> namedOpcodeRows() { return {opcodeTable, namedRowCount}; }

std::span<const OpcodeEntry> classicOpcodeRows() { return classicTable; }

std::span<const OpcodeEntry> hd6301OpcodeRows() { return hd6301Table; }

} // namespace zelk
