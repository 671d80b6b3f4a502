// The simulator's opcode table agrees with the assembler: every instruction form that either
// processor defines, assembled by the real zelk with -c, gets the table's opcode, length and
// cycle count in the listing.

#include "sim/instruction_table.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

// A statement that assembles to the row's form, far from the addresses it names, so that
// zelk keeps the form (no jmp becomes bra, no jsr bsr).
std::string statementFor(const InstructionInfo& row) {
  std::string operand;
  switch (row.mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    break;
  case AddressMode::Immediate:
    operand = "#$12";
    break;
  case AddressMode::ImmediateWord:
    operand = "#$1234";
    break;
  case AddressMode::Direct:
    operand = "$40";
    break;
  case AddressMode::Indexed:
    operand = "$12,x";
    break;
  case AddressMode::Extended:
    operand = "$1234";
    break;
  case AddressMode::Relative:
    operand = "*";
    break;
  }
  return std::string("        ") + row.mnemonic + " " + operand + "\n";
}

// What the listing shows for one statement with code.
struct Listed {
  unsigned opcode = 0;
  std::size_t length = 0;
  int cycles = 0;
};

// The code lines of a listing with cycles: "8000 : 8612             [ 2] ...".
std::vector<Listed> listedCode(const std::string& listing) {
  std::vector<Listed> code;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned address = 0;
    char bytes[33] = {};
    int cycles = 0;
    if (std::sscanf(line.c_str(), "%4x : %32[0-9a-f] [%d]", &address, bytes, &cycles) != 3)
      continue;
    Listed listed;
    std::sscanf(bytes, "%2x", &listed.opcode);
    listed.length = std::string(bytes).size() / 2;
    listed.cycles = cycles;
    code.push_back(listed);
  }
  return code;
}

// Assembles statements with the real zelk and returns the listed code lines.
std::vector<Listed> assembleListed(const std::string& statements, bool is6801) {
  test::TempDir dir;
  dir.write("forms.zlk", "        org     $8000\n" + statements);
  std::vector<std::string> arguments = {"-q", "-c", "-l", "-h0"};
  if (is6801)
    arguments.push_back("-x");
  arguments.push_back("forms.zlk");
  test::Process run = test::runZelk(arguments, dir.path());
  EXPECT_EQ(0, run.exitCode) << run.out;
  return listedCode(dir.read("forms.lst"));
}

TEST(SimTable, EveryFormAsZelkListsIt) {
  for (bool is6801 : {false, true}) {
    SCOPED_TRACE(is6801 ? "6801" : "6800");
    std::vector<unsigned> opcodes;
    std::string statements;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
      const InstructionInfo& row = instructionTable[opcode];
      if ((is6801 ? row.cycles6801 : row.cycles6800) == 0)
        continue;
      opcodes.push_back(opcode);
      statements += statementFor(row);
    }
    EXPECT_EQ(is6801 ? 220u : 197u, opcodes.size());
    std::vector<Listed> listed = assembleListed(statements, is6801);
    ASSERT_EQ(opcodes.size(), listed.size());
    for (std::size_t at = 0; at < opcodes.size(); ++at) {
      const InstructionInfo& row = instructionTable[opcodes[at]];
      SCOPED_TRACE(statementFor(row));
      EXPECT_EQ(opcodes[at], listed[at].opcode);
      EXPECT_EQ(std::size_t{row.length}, listed[at].length);
      EXPECT_EQ(int{is6801 ? row.cycles6801 : row.cycles6800}, listed[at].cycles);
    }
  }
}

// The one form on which the two disagree: the 6800 has no brn (opcode 21 is undefined on it;
// the 6801 added the instruction), but zelk assembles brn without -x too, with the 6800's
// branch time. The simulator stops at it as at any undefined opcode.
TEST(SimTable, BrnIsA6801Instruction) {
  std::vector<Listed> listed = assembleListed("        brn     *\n", false);
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(0x21u, listed[0].opcode);
  EXPECT_EQ(4, listed[0].cycles);
  EXPECT_EQ(0, int{instructionTable[0x21].cycles6800});
  EXPECT_EQ(3, int{instructionTable[0x21].cycles6801});
}

} // namespace
} // namespace zelk
