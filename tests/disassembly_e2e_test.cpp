// Source text in, machine code out, read back by an independent disassembler: the real program
// assembles a source that uses every mnemonic in every addressing mode it has, and the 68HC11
// disassembler of binutils (whose unprefixed opcodes include all of the 6801's) must show, at
// the address the source implies, the instruction and operand each source line means.
#include "support.h"

#include "dispatch/opcode_table.h"

#include "disassembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelk {
namespace {

constexpr std::uint16_t origin = 0x2000;

// How a mnemonic takes its operand.
enum class Group {
  Inherent, // no operand
  Modify,   // memory without a direct form: indexed and extended
  Store,    // direct, indexed and extended
  Acc8,     // an 8-bit immediate, direct, indexed and extended
  Word,     // a 16-bit immediate, direct, indexed and extended
  Branch,   // a relative target
  Jump,     // jmp and bra: the assembler picks bra or jmp
  Call,     // jsr and bsr: the assembler picks bsr or jsr
};

// Every mnemonic of the 6800 and 6801, with the name Motorola gives its instruction (our
// aliases read back under that name).
struct Mnemonic {
  const char* name;
  const char* motorola;
  Group group;
  bool only6801;
};

constexpr Mnemonic mnemonics[] = {
    // clang-format off
    {"aba", "aba", Group::Inherent, false},     {"abx", "abx", Group::Inherent, true},
    {"adca", "adca", Group::Acc8, false},       {"adcb", "adcb", Group::Acc8, false},
    {"adda", "adda", Group::Acc8, false},       {"addb", "addb", Group::Acc8, false},
    {"addd", "addd", Group::Word, true},        {"anda", "anda", Group::Acc8, false},
    {"andb", "andb", Group::Acc8, false},       {"asl", "asl", Group::Modify, false},
    {"asla", "asla", Group::Inherent, false},   {"aslb", "aslb", Group::Inherent, false},
    {"asld", "asld", Group::Inherent, true},    {"asr", "asr", Group::Modify, false},
    {"asra", "asra", Group::Inherent, false},   {"asrb", "asrb", Group::Inherent, false},
    {"bcc", "bcc", Group::Branch, false},       {"bcs", "bcs", Group::Branch, false},
    {"beq", "beq", Group::Branch, false},       {"bge", "bge", Group::Branch, false},
    {"bgt", "bgt", Group::Branch, false},       {"bhi", "bhi", Group::Branch, false},
    {"bhs", "bcc", Group::Branch, false},       {"bita", "bita", Group::Acc8, false},
    {"bitb", "bitb", Group::Acc8, false},       {"ble", "ble", Group::Branch, false},
    {"blo", "bcs", Group::Branch, false},       {"bls", "bls", Group::Branch, false},
    {"blt", "blt", Group::Branch, false},       {"bmi", "bmi", Group::Branch, false},
    {"bne", "bne", Group::Branch, false},       {"bpl", "bpl", Group::Branch, false},
    {"bra", "bra", Group::Jump, false},         {"brn", "brn", Group::Branch, false},
    {"bsr", "bsr", Group::Call, false},         {"bvc", "bvc", Group::Branch, false},
    {"bvs", "bvs", Group::Branch, false},       {"cba", "cba", Group::Inherent, false},
    {"clc", "clc", Group::Inherent, false},     {"cli", "cli", Group::Inherent, false},
    {"clr", "clr", Group::Modify, false},       {"clra", "clra", Group::Inherent, false},
    {"clrb", "clrb", Group::Inherent, false},   {"clv", "clv", Group::Inherent, false},
    {"cmpa", "cmpa", Group::Acc8, false},       {"cmpb", "cmpb", Group::Acc8, false},
    {"com", "com", Group::Modify, false},       {"coma", "coma", Group::Inherent, false},
    {"comb", "comb", Group::Inherent, false},   {"cpx", "cpx", Group::Word, false},
    {"daa", "daa", Group::Inherent, false},     {"dec", "dec", Group::Modify, false},
    {"deca", "deca", Group::Inherent, false},   {"decb", "decb", Group::Inherent, false},
    {"des", "des", Group::Inherent, false},     {"dex", "dex", Group::Inherent, false},
    {"disable", "sei", Group::Inherent, false}, {"enable", "cli", Group::Inherent, false},
    {"eora", "eora", Group::Acc8, false},       {"eorb", "eorb", Group::Acc8, false},
    {"inc", "inc", Group::Modify, false},       {"inca", "inca", Group::Inherent, false},
    {"incb", "incb", Group::Inherent, false},   {"ins", "ins", Group::Inherent, false},
    {"inx", "inx", Group::Inherent, false},     {"jmp", "jmp", Group::Jump, false},
    {"jsr", "jsr", Group::Call, false},         {"lda", "ldaa", Group::Acc8, false},
    {"ldaa", "ldaa", Group::Acc8, false},       {"ldab", "ldab", Group::Acc8, false},
    {"ldad", "ldd", Group::Word, true},         {"ldb", "ldab", Group::Acc8, false},
    {"ldd", "ldd", Group::Word, true},          {"lds", "lds", Group::Word, false},
    {"ldx", "ldx", Group::Word, false},         {"lsl", "asl", Group::Modify, false},
    {"lsla", "asla", Group::Inherent, false},   {"lslb", "aslb", Group::Inherent, false},
    {"lsld", "asld", Group::Inherent, true},    {"lsr", "lsr", Group::Modify, false},
    {"lsra", "lsra", Group::Inherent, false},   {"lsrb", "lsrb", Group::Inherent, false},
    {"lsrd", "lsrd", Group::Inherent, true},    {"mul", "mul", Group::Inherent, true},
    {"neg", "neg", Group::Modify, false},       {"nega", "nega", Group::Inherent, false},
    {"negb", "negb", Group::Inherent, false},   {"nop", "nop", Group::Inherent, false},
    {"ora", "oraa", Group::Acc8, false},        {"oraa", "oraa", Group::Acc8, false},
    {"orab", "orab", Group::Acc8, false},       {"orb", "orab", Group::Acc8, false},
    {"psha", "psha", Group::Inherent, false},   {"pshb", "pshb", Group::Inherent, false},
    {"pshx", "pshx", Group::Inherent, true},    {"pula", "pula", Group::Inherent, false},
    {"pulb", "pulb", Group::Inherent, false},   {"pulx", "pulx", Group::Inherent, true},
    {"rol", "rol", Group::Modify, false},       {"rola", "rola", Group::Inherent, false},
    {"rolb", "rolb", Group::Inherent, false},   {"ror", "ror", Group::Modify, false},
    {"rora", "rora", Group::Inherent, false},   {"rorb", "rorb", Group::Inherent, false},
    {"rti", "rti", Group::Inherent, false},     {"rts", "rts", Group::Inherent, false},
    {"sba", "sba", Group::Inherent, false},     {"sbca", "sbca", Group::Acc8, false},
    {"sbcb", "sbcb", Group::Acc8, false},       {"sec", "sec", Group::Inherent, false},
    {"sei", "sei", Group::Inherent, false},     {"sev", "sev", Group::Inherent, false},
    {"sta", "staa", Group::Store, false},       {"staa", "staa", Group::Store, false},
    {"stab", "stab", Group::Store, false},      {"stad", "std", Group::Store, true},
    {"stb", "stab", Group::Store, false},       {"stc", "sec", Group::Inherent, false},
    {"std", "std", Group::Store, true},         {"sti", "sei", Group::Inherent, false},
    {"sts", "sts", Group::Store, false},        {"stv", "sev", Group::Inherent, false},
    {"stx", "stx", Group::Store, false},        {"suba", "suba", Group::Acc8, false},
    {"subb", "subb", Group::Acc8, false},       {"subd", "subd", Group::Word, true},
    {"swi", "swi", Group::Inherent, false},     {"tab", "tab", Group::Inherent, false},
    {"tap", "tap", Group::Inherent, false},     {"tba", "tba", Group::Inherent, false},
    {"tpa", "tpa", Group::Inherent, false},     {"tst", "tst", Group::Modify, false},
    {"tsta", "tsta", Group::Inherent, false},   {"tstb", "tstb", Group::Inherent, false},
    {"tsx", "tsx", Group::Inherent, false},     {"txs", "txs", Group::Inherent, false},
    {"wai", "wai", Group::Inherent, false},     {"xora", "eora", Group::Acc8, false},
    {"xorb", "eorb", Group::Acc8, false},
    // clang-format on
};

// One addressing mode as written in the source and as the disassembler shows it.
struct Form {
  const char* operand;  // the source operand
  int size;             // bytes of the instruction
  const char* shown;    // the disassembler's operand; a label name stands for its address
  const char* mnemonic; // what the instruction reads as; nullptr: the mnemonic's own name
};

const Form immediate8{"#$5a", 2, "#0x5a", nullptr};
const Form immediate16{"#$1234", 3, "#0x1234", nullptr};
const Form direct{"$40", 2, "*0x40", nullptr};
const Form extended{"$1234", 3, "0x1234", nullptr};
const Form indexedZero{",x", 2, "0x0,x", nullptr};
const Form indexedOffset{"$7f,x", 2, "0x7f,x", nullptr};
// Rows without a direct form put a direct-page address into the extended form.
const Form extendedLow{"$40", 3, "0x40", nullptr};
const Form forward{"ahead", 2, "ahead", nullptr};
const Form backward{"back", 2, "back", nullptr};

std::vector<Form> formsOf(Group group) {
  switch (group) {
  case Group::Inherent:
    return {{"", 1, "", nullptr}};
  case Group::Modify:
    return {extendedLow, extended, indexedZero, indexedOffset};
  case Group::Store:
    return {direct, extended, indexedZero, indexedOffset};
  case Group::Acc8:
    return {immediate8, direct, extended, indexedZero, indexedOffset};
  case Group::Word:
    return {immediate16, direct, extended, indexedZero, indexedOffset};
  case Group::Branch:
    return {forward, backward};
  case Group::Jump:
  case Group::Call:
    return {};
  }
  return {};
}

// An instruction the disassembler must show.
struct Expected {
  std::uint16_t address;
  std::string mnemonic;
  std::string operand; // or a label name, replaced by its address once every label is placed
  std::string source;
};

// Writes the source line by line and keeps the address each instruction must land on.
class Program {
public:
  explicit Program(bool m6801) : m6801_(m6801) { text_ = "        org     $" + hex(origin) + "\n"; }

  void label(const std::string& name) {
    labels_[name] = address_;
    text_ += name + "\n";
  }

  void instruction(const char* name, const Form& form, const char* motorola) {
    std::string line = std::string("        ") + name;
    if (*form.operand != '\0')
      line +=
          std::string(8 - std::min<std::size_t>(std::string(name).size(), 7), ' ') + form.operand;
    text_ += line + "\n";
    expected_.push_back({address_, form.mnemonic != nullptr ? form.mnemonic : motorola, form.shown,
                         line.substr(8)});
    address_ = static_cast<std::uint16_t>(address_ + form.size);
  }

  bool m6801() const { return m6801_; }
  const std::string& text() const { return text_; }

  // The expectations with every label replaced by its address, as the disassembler writes it.
  std::vector<Expected> expected() const {
    std::vector<Expected> resolved = expected_;
    for (Expected& e : resolved) {
      auto found = labels_.find(e.operand);
      if (found != labels_.end())
        e.operand = "0x" + hex(found->second);
    }
    return resolved;
  }

private:
  static std::string hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
  }

  bool m6801_;
  std::string text_;
  std::uint16_t address_ = origin;
  std::map<std::string, std::uint16_t> labels_;
  std::vector<Expected> expected_;
};

// jmp, bra, jsr and bsr to targets that are indexed, far away and known, or a direct-page
// address; the relative targets follow with the branches.
void placeJumpsAndCalls(Program& program) {
  const Form far{"start", 3, "start", nullptr};
  program.instruction("jmp", indexedZero, "jmp");
  program.instruction("jmp", {"5,x", 2, "0x5,x", nullptr}, "jmp");
  program.instruction("jmp", far, "jmp");
  program.instruction("bra", {"start", 3, "start", "jmp"}, "bra");
  program.instruction("jsr", indexedZero, "jsr");
  program.instruction("jsr", {"5,x", 2, "0x5,x", nullptr}, "jsr");
  program.instruction("jsr", far, "jsr");
  program.instruction("bsr", {"start", 3, "start", "jsr"}, "bsr");
  // Out of branch range, the 6801 calls a direct-page address with its two-byte jsr.
  if (program.m6801())
    program.instruction("jsr", {"$10", 2, "*0x10", nullptr}, "jsr");
  else
    program.instruction("jsr", {"$10", 3, "0x10", nullptr}, "jsr");
}

// Every branch forward and backward, within range of both labels.
void placeRelative(Program& program) {
  program.label("back");
  for (const Mnemonic& m : mnemonics)
    if (m.group == Group::Branch)
      for (const Form& form : formsOf(m.group))
        program.instruction(m.name, form, m.motorola);
  program.instruction("bra", forward, "bra");
  program.instruction("bra", backward, "bra");
  program.instruction("bsr", forward, "bsr");
  program.instruction("bsr", backward, "bsr");
  // A known target in range makes jmp and jsr short; a later one keeps them long.
  program.instruction("jmp", {"back", 2, "back", "bra"}, "jmp");
  program.instruction("jsr", {"back", 2, "back", "bsr"}, "jsr");
  program.instruction("jmp", {"ahead", 3, "ahead", nullptr}, "jmp");
  program.instruction("jsr", {"ahead", 3, "ahead", nullptr}, "jsr");
  program.label("ahead");
}

Program everyInstruction(bool m6801) {
  Program program(m6801);
  program.label("start");
  for (const Mnemonic& m : mnemonics) {
    if (m.only6801 && !m6801)
      continue;
    for (const Form& form : formsOf(m.group))
      if (m.group != Group::Branch)
        program.instruction(m.name, form, m.motorola);
  }
  placeJumpsAndCalls(program);
  placeRelative(program);
  return program;
}

TEST(DisassemblyEndToEnd, OurMnemonicsAreTheInstructionTable) {
  std::set<std::string> ours;
  for (const Mnemonic& m : mnemonics)
    EXPECT_TRUE(ours.insert(m.name).second) << m.name;
  std::set<std::string> instructions;
  for (const OpcodeEntry& row : namedOpcodeRows())
    if (row.cycles != 0)
      instructions.insert(row.name);
  EXPECT_EQ(instructions, ours);
}

TEST(DisassemblyEndToEnd, EverySourceLineReadsBackAsWritten) {
  if (!test::disassemblerAvailable())
    GTEST_SKIP() << test::disassembler << " (binutils-m68hc1x) is not installed";
  for (bool m6801 : {false, true}) {
    SCOPED_TRACE(m6801 ? "6801 (-x)" : "6800");
    Program program = everyInstruction(m6801);
    test::TempDir dir;
    dir.write("every.zlk", program.text());
    std::vector<std::string> arguments = {"-q"};
    if (m6801)
      arguments.push_back("-x");
    arguments.push_back("every.zlk");
    test::Process run = test::runZelk(arguments, dir.path());
    ASSERT_EQ(0, run.exitCode) << run.out;
    std::vector<test::Disassembled> lines = test::disassemble(dir / "every.bin", origin);
    std::vector<Expected> expected = program.expected();
    ASSERT_EQ(expected.size(), lines.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Expected& e = expected[i];
      SCOPED_TRACE(e.source);
      EXPECT_EQ(e.address, lines[i].address);
      EXPECT_EQ(e.mnemonic, lines[i].mnemonic);
      EXPECT_EQ(e.operand, lines[i].operand);
    }
  }
}

} // namespace
} // namespace zelk
