// The HD6301's encodings of the instructions it shares with the 6801, read back by binutils'
// 68HC11 disassembler (whose unprefixed opcodes are the 6801's; it knows none of the HD6301's
// own, and takes $18 for a page prefix): every instruction of the reference table
// (tests/data/hd6301_instructions.txt) that the 6801 has, assembled with --cpu=6301, must
// disassemble to its mnemonic at its address.

#include "disassembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(HD6301Objdump, SharedInstructionsReadBack) {
  if (!test::disassemblerAvailable())
    GTEST_SKIP() << test::disassembler << " (binutils-m68hc1x) is not installed";
  const std::map<std::string, std::string> operands = {
      {"inherent", ""},     {"immediate", "#$12"}, {"immediate16", "#$1234"}, {"direct", "$40"},
      {"indexed", "$12,x"}, {"extended", "$1234"}, {"relative", "*"},
  };
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/data/hd6301_instructions.txt");
  std::string source = "        org     $2000\n";
  std::vector<std::pair<unsigned, std::string>> expected; // address, mnemonic
  unsigned address = 0x2000;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string opcode, mnemonic, mode, cycles6801;
    std::size_t bytes = 0;
    fields >> opcode >> mnemonic >> mode >> bytes >> cycles6801;
    if (cycles6801 == "-")
      continue;
    source += "        " + mnemonic + " " + operands.at(mode) + "\n";
    expected.emplace_back(address, mnemonic);
    address += static_cast<unsigned>(bytes);
  }
  ASSERT_EQ(220u, expected.size());
  test::Result r = test::assemble(source, {"--cpu=6301"});
  ASSERT_EQ(0, r.exitCode) << r.console;
  test::TempDir dir;
  dir.write("code.bin", r.file("prog.bin"));
  const std::vector<test::Disassembled> read = test::disassemble(dir / "code.bin", 0x2000);
  ASSERT_EQ(expected.size(), read.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(expected[i].first, read[i].address);
    EXPECT_EQ(expected[i].second, read[i].mnemonic);
  }
}

} // namespace
} // namespace zelk
