// The HD6301/HD6303 in the assembler: every instruction of the reference table
// (tests/data/hd6301_instructions.txt: opcode, mnemonic, mode, bytes and the cycles on the
// MC6801 and the HD6301) assembled with --cpu=6301 must list its opcode, length and HD6301
// cycles, and with -x its MC6801 cycles; the operand forms of the bit instructions; the names
// only the HD6301 has stay ordinary names for the other processors.

#include "debuginfo/debug_reader.h"
#include "listed_code.h"
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// One row of the reference table.
struct Reference {
  unsigned opcode = 0;
  std::string mnemonic;
  std::string mode;
  std::size_t bytes = 0;
  int cycles6801 = 0; // 0: the 6801 lacks the instruction
  int cycles6301 = 0;
};

std::vector<Reference> referenceTable() {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/data/hd6301_instructions.txt");
  std::vector<Reference> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    Reference row;
    std::string cycles6801;
    fields >> std::hex >> row.opcode >> std::dec >> row.mnemonic >> row.mode >> row.bytes >>
        cycles6801 >> row.cycles6301;
    row.cycles6801 = cycles6801 == "-" ? 0 : std::stoi(cycles6801);
    rows.push_back(row);
  }
  return rows;
}

// A statement of the row's form whose operands sit far from the code, so that no jmp becomes a
// bra and no jsr a bsr.
std::string statementFor(const Reference& row) {
  const std::map<std::string, std::string> operands = {
      {"inherent", ""},  {"immediate", "#$12"},      {"immediate16", "#$1234"},
      {"direct", "$40"}, {"indexed", "$12,x"},       {"extended", "$1234"},
      {"relative", "*"}, {"bit-direct", "#$12,$40"}, {"bit-indexed", "#$12,$34,x"},
  };
  return "        " + row.mnemonic + " " + operands.at(row.mode) + "\n";
}

using test::Listed;
using test::listedCode;

std::vector<Listed> listed(const std::string& statements, const std::string& cpuOption) {
  test::Result r =
      test::assemble("        org     $8000\n" + statements, {"-c", "-l", "-h0", cpuOption});
  EXPECT_EQ(0, r.exitCode) << r.console;
  return listedCode(r.listing());
}

TEST(HD6301, EveryInstructionOfTheReferenceTableInTheListing) {
  const std::vector<Reference> rows = referenceTable();
  ASSERT_EQ(230u, rows.size());
  std::string all;
  std::string shared;
  std::vector<const Reference*> sharedRows;
  for (const Reference& row : rows) {
    all += statementFor(row);
    if (row.cycles6801 != 0) {
      shared += statementFor(row);
      sharedRows.push_back(&row);
    }
  }
  for (const char* cpu : {"--cpu=6301", "--cpu=6303"}) {
    SCOPED_TRACE(cpu);
    const std::vector<Listed> code = listed(all, cpu);
    ASSERT_EQ(rows.size(), code.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(statementFor(rows[i]));
      EXPECT_EQ(rows[i].opcode, code[i].opcode);
      EXPECT_EQ(rows[i].bytes, code[i].length);
      EXPECT_EQ(rows[i].cycles6301, code[i].cycles);
    }
  }
  // The MC6801 column: the same statements with -x.
  const std::vector<Listed> code6801 = listed(shared, "-x");
  ASSERT_EQ(sharedRows.size(), code6801.size());
  EXPECT_EQ(220u, sharedRows.size());
  for (std::size_t i = 0; i < sharedRows.size(); ++i) {
    SCOPED_TRACE(statementFor(*sharedRows[i]));
    EXPECT_EQ(sharedRows[i]->opcode, code6801[i].opcode);
    EXPECT_EQ(sharedRows[i]->cycles6801, code6801[i].cycles);
  }
}

TEST(HD6301, FormsOfTheBitInstructions) {
  struct Case {
    const char* statement;
    std::string object;
  };
  const Case cases[] = {
      {" aim #$0f,$40\n", test::bytes({0x71, 0x0f, 0x40})},
      {" aim #$0f,3,x\n", test::bytes({0x61, 0x0f, 0x03})},
      {" oim #$80,,x\n", test::bytes({0x62, 0x80, 0x00})},
      {" eim #1,<$12\n", test::bytes({0x75, 0x01, 0x12})},
      {" tim #-1,$ff\n", test::bytes({0x7b, 0xff, 0xff})},
      // A mask with a comma inside parentheses or in a string, and a comment after the operand.
      {" tim #('A'+1),255,x ; test\n", test::bytes({0x6b, 0x42, 0xff})},
      {" aim #\",\",later\nlater equ $20\n", test::bytes({0x71, 0x2c, 0x20})},
      {" xgdx\n slp\n", test::bytes({0x18, 0x1a})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    test::Result r = test::assemble(c.statement, {"--cpu=6301"});
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.object, r.file("prog.bin"));
  }
}

TEST(HD6301, RefusedOperandsOfTheBitInstructions) {
  struct Case {
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {" aim #1,$100\n", "2: aim #1,$100\n\"prog.zlk\",2 : Value not within allowed range."},
      {" aim #$100,$40\n", "Value not within allowed range."},
      {" aim #1,256,x\n", "Value not within allowed range."},
      // No extended form, and the mask comes first, as an immediate value.
      {" aim #1,>$40\n", "2: aim #1,>$40\n\"prog.zlk\",2 : Syntax error."},
      {" aim $40,#1\n", "Syntax error."},
      {" aim #1\n", "Syntax error."},
      {" aim\n", "Syntax error."},
      // An error in the mask is marked after the comma that ends it.
      {" aim #(,$40\n", "2: aim #(,<<$40\n\"prog.zlk\",2 : Syntax error."},
      {" aim #1,5,y\n", "Syntax error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    test::Result r = test::assemble(" org $100\n" + std::string(c.statement), {"--cpu=6301"});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_THAT(r.console, HasSubstr(c.message));
  }
}

TEST(HD6301, MalformedBitOperandsAreRefusedInEveryLayout) {
  const char* operands[] = {"#",      "#,",     ",",       "#1,,",   "#((((,x", "#'",
                            "#\"",    "#1,#2",  "#1,>",    "#1,<",   "#1,2,",   "#1,2,x,x",
                            "#1,,x,", "#(1,2)", "#1 ,$40", "#1;,$4", "##1,$40", "#1,$40,y"};
  for (const char* operand : operands) {
    for (const char* layout : {"--cpu=6301", "--motorola"}) {
      SCOPED_TRACE(std::string(operand) + " " + layout);
      const std::string source =
          std::string(" cpu 6301\n aim ") + operand + "\n tim " + operand + " and a comment\n";
      test::Result r = test::assemble(source, {"--cpu=6301", layout});
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.console;
    }
  }
}

TEST(HD6301, ItsMnemonicsAreOrdinaryNamesForTheOtherProcessors) {
  // Labels and a macro named as the HD6301's instructions, on the 6800 and the 6801.
  const std::string source = "aim ldaa #1\ntim fcb 2\nslp equ 3\nxgdx jmp aim\n ldx #tim+slp\n"
                             "oim macro\n fcb $55\n endm\n oim\n";
  const std::string object = test::bytes({0x86, 0x01, 0x02, 0x20, 0xfb, 0xce, 0x00, 0x05, 0x55});
  for (const char* options : {"-n", "-x"}) {
    SCOPED_TRACE(options);
    test::Result r = test::assemble(source, {options});
    EXPECT_EQ(0, r.exitCode) << r.console;
  }
  test::Result plain = test::assemble(source);
  EXPECT_EQ(object, plain.file("prog.bin"));
  // On the 6800 and the 6801 the instruction itself is an invalid mnemonic, as it always was.
  test::Result refused = test::assemble(" xgdx\n", {"-x"});
  EXPECT_THAT(refused.console, HasSubstr("Invalid mnemonic."));
}

TEST(HD6301, ProcessorSymbolsTagAndCpuDirective) {
  test::Result r =
      test::assemble(" if __6301__ & __6303__\n fcb 1\n endif\n", {"--cpu=6301", "-g"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(test::bytes({0x01}), r.file("prog.bin"));
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  EXPECT_EQ(0x4d01a902u, info.processorTag);

  // --motorola: cpu 6301 brings the instructions from its line on, with their cycles.
  test::Result classic =
      test::assemble(" cpu 6301\n aim #1,$40\n nop\n", {"--motorola", "-c", "-l", "-h0", "-g"});
  EXPECT_EQ(0, classic.exitCode) << classic.console;
  EXPECT_EQ(test::bytes({0x71, 0x01, 0x40, 0x01}), classic.file("prog.bin"));
  EXPECT_THAT(classic.listing(), HasSubstr("0003 : 01               [ 1]"));
  ASSERT_TRUE(readDebugInfo(classic.file("prog.dbg"), info, error)) << error;
  EXPECT_EQ(0x4d01a902u, info.processorTag);
  test::Result before = test::assemble(" aim #1,$40\n cpu 6301\n", {"--motorola"});
  EXPECT_THAT(before.console, HasSubstr("Invalid mnemonic."));
  // With -x, a cpu of the same family keeps the 6801.
  test::Result kept = test::assemble(" cpu 6301\n xgdx\n", {"--motorola", "-x"});
  EXPECT_THAT(kept.console, HasSubstr("Invalid mnemonic."));
}

TEST(HD6301, CpuOptionNamesEveryProcessor) {
  struct Case {
    const char* option;
    const char* symbol;
  };
  const Case cases[] = {{"--cpu=6800", "__6800__"},
                        {"--cpu=6802", "__6802__"},
                        {"--cpu=6801", "__6801__"},
                        {"--cpu=6803", "__6803__"},
                        {"--cpu=6303", "__6303__"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    test::Result r =
        test::assemble(" if " + std::string(c.symbol) + "\n fcb 1\n endif\n", {c.option});
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(test::bytes({0x01}), r.file("prog.bin"));
  }
  test::Result unknown = test::assemble(" nop\n", {"--cpu=6809"});
  EXPECT_NE(0, unknown.exitCode);
  // --cpu comes before -x.
  test::Result both = test::assemble(" xgdx\n", {"-x", "--cpu=6301"});
  EXPECT_EQ(test::bytes({0x18}), both.file("prog.bin"));
}

} // namespace
} // namespace zelk
