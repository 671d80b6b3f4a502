// The HD6301 in the simulator: the cycles of every instruction of the reference table
// (tests/data/hd6301_instructions.txt, which gives the MC6801's too), the additions' results
// and flags, the trap of an undefined opcode, slp and the counter written through $09/$0a.

#include "sim/cpu.h"

#include "sim/cpu_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(HD6301Sim, CyclesOfEveryInstructionOfTheReferenceTable) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/data/hd6301_instructions.txt");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    unsigned opcode = 0;
    std::string mnemonic, mode, cycles6801;
    int bytes = 0, cycles6301 = 0;
    fields >> std::hex >> opcode >> std::dec >> mnemonic >> mode >> bytes >> cycles6801 >>
        cycles6301;
    SCOPED_TRACE(mnemonic + " " + mode);
    ++rows;
    struct Column {
      Processor processor;
      int cycles;
    };
    std::vector<Column> columns = {{Processor::HD6301, cycles6301}};
    if (cycles6801 != "-")
      columns.push_back({Processor::M6801, std::stoi(cycles6801)});
    for (const Column& column : columns) {
      TestBoard test(column.processor);
      // Operands that point into RAM, away from the code and the stack.
      test.load(0x1000, {static_cast<std::uint8_t>(opcode), 0x40, 0x50});
      test.board.regs = {0x12, 0x34, 0x3000, 0x01ff, 0x1000, 0xc0};
      ASSERT_TRUE(stepBoard(test.board));
      EXPECT_EQ(static_cast<std::uint64_t>(column.cycles), test.board.cycles)
          << (column.processor == Processor::HD6301 ? "HD6301" : "MC6801");
    }
  }
  EXPECT_EQ(230, rows);
}

TEST(HD6301Sim, TheAdditions) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::uint8_t cc;     // before
    std::uint8_t memory; // at $40 (direct) or $3005 (indexed), before
    const char* after;   // registers
    std::uint8_t memoryAfter;
  };
  const Case cases[] = {
      // N and Z from the result, V cleared, C (and H) kept.
      {"aim #$0f,$40",
       {0x71, 0x0f, 0x40},
       0xc3,
       0xf3,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=c1 -----C",
       0x03},
      {"aim #$0f,5,x",
       {0x61, 0x0f, 0x05},
       0xc0,
       0xf0,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=c4 ---Z--",
       0x00},
      {"oim #$80,$40",
       {0x72, 0x80, 0x40},
       0xe0,
       0x01,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=e8 H-N---",
       0x81},
      {"eim #$ff,5,x",
       {0x65, 0xff, 0x05},
       0xc0,
       0x0f,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=c8 --N---",
       0xf0},
      // tim only tests.
      {"tim #$80,$40",
       {0x7b, 0x80, 0x40},
       0xc2,
       0x81,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=c8 --N---",
       0x81},
      {"tim #$01,5,x",
       {0x6b, 0x01, 0x05},
       0xc0,
       0xfe,
       "pc=1003 a=12 b=34 x=3000 sp=01ff cc=c4 ---Z--",
       0xfe},
      // xgdx changes no flag.
      {"xgdx", {0x18}, 0xcf, 0x00, "pc=1001 a=30 b=00 x=1234 sp=01ff cc=cf --NZVC", 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard test(Processor::HD6301);
    test.load(0x1000, c.code);
    test.board.ram[0x40] = c.memory;
    test.board.ram[0x3005] = c.memory;
    test.board.regs = {0x12, 0x34, 0x3000, 0x01ff, 0x1000, c.cc};
    ASSERT_TRUE(stepBoard(test.board));
    EXPECT_EQ(c.after, state(test.board));
    const bool indexed = (c.code[0] & 0xf0) == 0x60;
    EXPECT_EQ(c.memoryAfter, test.board.ram[indexed ? 0x3005 : 0x40]);
  }
}

TEST(HD6301Sim, AnUndefinedOpcodeTrapsThroughFFEE) {
  TestBoard test(Processor::HD6301);
  test.load(0x1000, {0x00});
  test.load(0xffee, {0x20, 0x00});
  test.load(0x2000, {0x3b}); // rti
  test.board.regs = {0x11, 0x22, 0x3344, 0x01ff, 0x1000, 0xc1};
  ASSERT_TRUE(stepBoard(test.board));
  EXPECT_EQ("pc=2000 a=11 b=22 x=3344 sp=01f8 cc=d1 -I---C", state(test.board));
  // Stacked as for an interrupt, the return address the opcode's + 1.
  const std::uint8_t stacked[] = {0xc1, 0x22, 0x11, 0x33, 0x44, 0x10, 0x01};
  for (int at = 0; at < 7; ++at)
    EXPECT_EQ(stacked[at], test.board.ram[0x1f9 + at]) << at;
  EXPECT_EQ(12u, test.board.cycles);
  // Every opcode the HD6301 leaves undefined traps; the 6801 stops at them.
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    if (cyclesOf(Processor::HD6301, static_cast<std::uint8_t>(opcode)) != 0)
      continue;
    TestBoard trapping(Processor::HD6301);
    trapping.load(0x1000, {static_cast<std::uint8_t>(opcode)});
    trapping.load(0xffee, {0x20, 0x00});
    trapping.board.regs.pc = 0x1000;
    trapping.board.regs.sp = 0x01ff;
    ASSERT_TRUE(stepBoard(trapping.board)) << opcode;
    EXPECT_EQ(0x2000, trapping.board.regs.pc) << opcode;
  }
}

// sei or cli, slp, nop at $1000; an IRQ asked for at cycle 50, whose handler at $2000 returns.
Board& sleepUntilIrq(TestBoard& test, std::uint8_t maskOpcode) {
  test.load(0x1000, {maskOpcode, 0x1a, 0x01, 0x01});
  test.load(0xfff8, {0x20, 0x00});
  test.load(0x2000, {0x3b});
  Board& b = test.board;
  b.regs.pc = 0x1000;
  b.regs.sp = 0x01ff;
  b.irqTimes = {50};
  b.addStop(0x1003);
  b.nextEvent = 0;
  return b;
}

TEST(HD6301Sim, SlpSleepsUntilAnInterruptEvenAMaskedOne) {
  {
    // Masked: the sleep ends at the request, and the program goes on after the slp.
    TestBoard test(Processor::HD6301);
    Board& b = sleepUntilIrq(test, 0x0f);
    EXPECT_EQ(StopReason::Until, runBoard(b, nullptr));
    EXPECT_EQ(51u, b.cycles); // woken at 50, then nop
    EXPECT_EQ(0x01ff, b.regs.sp);
  }
  {
    // Unmasked: the interrupt is taken (12 cycles), with the address after the slp stacked.
    TestBoard test(Processor::HD6301);
    Board& b = sleepUntilIrq(test, 0x0e);
    EXPECT_EQ(StopReason::Until, runBoard(b, nullptr));
    EXPECT_EQ(50u + 12 + 10 + 1, b.cycles);
    EXPECT_EQ(0x10, b.ram[0x1fe]);
    EXPECT_EQ(0x02, b.ram[0x1ff]);
  }
  {
    // Nothing to wake it: the run ends there.
    TestBoard test(Processor::HD6301);
    test.load(0x1000, {0x1a});
    test.board.regs.pc = 0x1000;
    test.board.nextEvent = 0;
    EXPECT_EQ(StopReason::Wai, runBoard(test.board, nullptr));
    EXPECT_TRUE(test.board.sleeping);
    // A reset ends it.
    resetBoard(test.board, 0x1000);
    EXPECT_FALSE(test.board.sleeping);
  }
}

TEST(HD6301Sim, TheCounterTakesAWordThrough09) {
  // std $09 with D = $1234: the HD6301's counter holds it from the cycle after the write; the
  // 6801's is preset to $fff8 by the write to $09, and ignores $0a.
  struct Case {
    Processor processor;
    unsigned counter; // after the std's 4 cycles
  };
  const Case cases[] = {{Processor::HD6301, 0x1234}, {Processor::M6801, 0xfff9}};
  for (const Case& c : cases) {
    TestBoard test(c.processor);
    test.load(0x1000, {0xdd, 0x09});
    test.board.regs = {0x12, 0x34, 0, 0x01ff, 0x1000, 0xc0};
    ASSERT_TRUE(stepBoard(test.board));
    EXPECT_EQ(4u, test.board.cycles);
    const unsigned counter = test.board.peek(0x09) << 8 | test.board.peek(0x0a);
    EXPECT_EQ(c.counter, counter) << (c.processor == Processor::HD6301 ? "HD6301" : "6801");
  }
}

} // namespace
} // namespace zelk
