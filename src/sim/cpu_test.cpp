/*
 * Checks single instructions through stepBoard on small boards with RAM. Most tests are tables:
 * runCase loads a case's code at $1000, sets memory and registers, steps, then compares the
 * registers, the cycle count and chosen memory bytes. The last two tests work on the board
 * directly, one for the exact bytes swi leaves on the stack, the other for opcodes that must be
 * refused. Each case and each opcode gets a board of its own, so nothing carries over and the
 * order of cases does not matter.
 */
#include "sim/cpu.h"

#include "sim/cpu_test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zelk {
namespace {

// The registers before a case; the program counter is $1000, where its code stands.
struct Preset {
  // A case names only the registers it changes. Designated initializers must follow the order of
  // these fields, so .cc goes before .sp.
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint16_t x = 0;
  // The top two bits are set and the six flags are clear. H, I, N, Z, V and C are bits 5 down to
  // 0, so $c5 is Z and C.
  std::uint8_t cc = 0xc0;
  // The stack pointer names the next free byte: a push stores there and then decrements. After the
  // seven bytes of swi it is $00f8, with the last byte pushed at $00f9.
  std::uint16_t sp = 0x00ff;
};

// Cases are filled by position, so one that sets memory has to spell out processor and steps
// first, even when they equal the defaults.
struct Case {
  const char* what;
  std::vector<std::uint8_t> code;
  Preset preset;
  const char* after; // the program counter and describeRegisters
  // The sum over all steps: pshx, pula and pulb on the 6801 take 4 each and give 12.
  std::uint64_t cycles;
  Processor processor = Processor::M6800;
  int steps = 1;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> memory = {};
  std::vector<std::pair<std::uint16_t, std::uint8_t>> memoryAfter = {};
};

constexpr Processor m6801 = Processor::M6801;

// A failed ASSERT returns from this function only, so the calling loop still goes on to the next
// case; the trace names the case that failed.
void runCase(const Case& c) {
  SCOPED_TRACE(c.what);
  TestBoard test(c.processor);
  test.load(0x1000, c.code);
  // Written after the code is loaded, so a pair whose address falls inside the code would replace
  // it.
  for (auto [address, value] : c.memory)
    test.board.ram[address] = value;
  Registers& r = test.board.regs;
  // The order here is a, b, x, sp, pc, cc, which differs from Preset, where cc stands before sp.
  r = {c.preset.a, c.preset.b, c.preset.x, c.preset.sp, 0x1000, c.preset.cc};
  for (int step = 0; step < c.steps; ++step)
    ASSERT_TRUE(stepBoard(test.board));
  // One text holds all registers and flags, so a change to a register the instruction should leave
  // alone fails the case too.
  EXPECT_EQ(c.after, state(test.board));
  EXPECT_EQ(c.cycles, test.board.cycles);
  for (auto [address, value] : c.memoryAfter)
    EXPECT_EQ(value, test.board.ram[address]) << address;
}

// Flags are worked out by hand. For $7f + 1, the low digits carry (H) and two positive operands
// give $80 (N and V), so cc is $c0 + $20 + $08 + $02 = $ea. For daa of $9a both digits need
// correcting: $9a + $66 = $100, which leaves $00 with Z and C.
TEST(Cpu, Arithmetic) {
  const Case cases[] = {
      // H from bit 3, V from the sign of two positive operands.
      {"adda #1", {0x8b, 0x01}, {.a = 0x7f}, "pc=1002 a=80 b=00 x=0000 sp=00ff cc=ea H-N-V-", 2},
      {"adca #$ff",
       {0x89, 0xff},
       {.a = 0x01, .cc = 0xc1},
       "pc=1002 a=01 b=00 x=0000 sp=00ff cc=e1 H----C",
       2},
      // A subtraction leaves H as it was; C is the borrow.
      {"suba #1", {0x80, 0x01}, {.cc = 0xe0}, "pc=1002 a=ff b=00 x=0000 sp=00ff cc=e9 H-N--C", 2},
      {"sbca #$7f",
       {0x82, 0x7f},
       {.a = 0x80, .cc = 0xc1},
       "pc=1002 a=00 b=00 x=0000 sp=00ff cc=c6 ---ZV-",
       2},
      {"cmpa #$80", {0x81, 0x80}, {.a = 0x7f}, "pc=1002 a=7f b=00 x=0000 sp=00ff cc=cb --N-VC", 2},
      {"aba", {0x1b}, {.a = 0x99, .b = 0x01}, "pc=1001 a=9a b=01 x=0000 sp=00ff cc=c8 --N---", 2},
      {"sba", {0x10}, {.a = 0x10, .b = 0x20}, "pc=1001 a=f0 b=20 x=0000 sp=00ff cc=c9 --N--C", 2},
      {"cba", {0x11}, {.a = 0x20, .b = 0x20}, "pc=1001 a=20 b=20 x=0000 sp=00ff cc=c4 ---Z--", 2},
      // Decimal adjust: 09+01, 99+01, 08+08 (a half carry), and a carry already set.
      {"daa of $0a", {0x19}, {.a = 0x0a}, "pc=1001 a=10 b=00 x=0000 sp=00ff cc=c0 ------", 2},
      {"daa of $9a", {0x19}, {.a = 0x9a}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c5 ---Z-C", 2},
      {"daa with H",
       {0x19},
       {.a = 0x10, .cc = 0xe0},
       "pc=1001 a=16 b=00 x=0000 sp=00ff cc=e0 H-----",
       2},
      {"daa with C",
       {0x19},
       {.a = 0x20, .cc = 0xc1},
       "pc=1001 a=80 b=00 x=0000 sp=00ff cc=c9 --N--C",
       2},
      {"negb of $80", {0x50}, {.b = 0x80}, "pc=1001 a=00 b=80 x=0000 sp=00ff cc=cb --N-VC", 2},
      {"nega of 0", {0x40}, {}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--", 2},
      {"coma", {0x43}, {.a = 0x55}, "pc=1001 a=aa b=00 x=0000 sp=00ff cc=c9 --N--C", 2},
      // Decrement and increment keep C; V marks the step across $80.
      {"deca of $80",
       {0x4a},
       {.a = 0x80, .cc = 0xc1},
       "pc=1001 a=7f b=00 x=0000 sp=00ff cc=c3 ----VC",
       2},
      {"inca of $7f", {0x4c}, {.a = 0x7f}, "pc=1001 a=80 b=00 x=0000 sp=00ff cc=ca --N-V-", 2},
      {"tsta", {0x4d}, {.cc = 0xc3}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--", 2},
      {"clrb", {0x5f}, {.b = 0x12, .cc = 0xcb}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--", 2},
      {"mul",
       {0x3d},
       {.a = 0xff, .b = 0xff},
       "pc=1001 a=fe b=01 x=0000 sp=00ff cc=c0 ------",
       10,
       m6801},
      // C is bit 7 of the product, for rounding it to its high byte.
      {"mul rounding",
       {0x3d},
       {.a = 0x0c, .b = 0x0c},
       "pc=1001 a=00 b=90 x=0000 sp=00ff cc=c1 -----C",
       10,
       m6801},
      {"addd #$8000",
       {0xc3, 0x80, 0x00},
       {.a = 0x80},
       "pc=1003 a=00 b=00 x=0000 sp=00ff cc=c7 ---ZVC",
       4,
       m6801},
      {"subd #1",
       {0x83, 0x00, 0x01},
       {.a = 0x80},
       "pc=1003 a=7f b=ff x=0000 sp=00ff cc=c2 ----V-",
       4,
       m6801},
      {"abx",
       {0x3a},
       {.b = 0x20, .x = 0xfff0},
       "pc=1001 a=00 b=20 x=0010 sp=00ff cc=c0 ------",
       3,
       m6801},
  };
  for (const Case& c : cases)
    runCase(c);
}

// For asla, $81 becomes $02 with C set and N clear, so V is set; for asra, $81 becomes $c0 with
// both set, so V is clear. The rotate in memory takes the old carry in at bit 0: $40 becomes $81.
TEST(Cpu, ShiftsAndRotates) {
  const Case cases[] = {
      // V is N exclusive-or C after the shift.
      {"asla", {0x48}, {.a = 0x81}, "pc=1001 a=02 b=00 x=0000 sp=00ff cc=c3 ----VC", 2},
      {"asra", {0x47}, {.a = 0x81}, "pc=1001 a=c0 b=00 x=0000 sp=00ff cc=c9 --N--C", 2},
      {"lsra", {0x44}, {.a = 0x01}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c7 ---ZVC", 2},
      {"rola", {0x49}, {.a = 0x80}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c7 ---ZVC", 2},
      {"rora", {0x46}, {.a = 0x01, .cc = 0xc1}, "pc=1001 a=80 b=00 x=0000 sp=00ff cc=c9 --N--C", 2},
      {"rol $1234",
       {0x79, 0x12, 0x34},
       {.cc = 0xc1},
       "pc=1003 a=00 b=00 x=0000 sp=00ff cc=ca --N-V-",
       6,
       Processor::M6800,
       1,
       {{0x1234, 0x40}},
       {{0x1234, 0x81}}},
      {"inc 5,x",
       {0x6c, 0x05},
       {.x = 0x2000, .cc = 0xc1},
       "pc=1002 a=00 b=00 x=2000 sp=00ff cc=c5 ---Z-C",
       7,
       Processor::M6800,
       1,
       {{0x2005, 0xff}},
       {{0x2005, 0x00}}},
      {"asld",
       {0x05},
       {.a = 0x80, .b = 0x01},
       "pc=1001 a=00 b=02 x=0000 sp=00ff cc=c3 ----VC",
       3,
       m6801},
      {"lsrd", {0x04}, {.b = 0x01}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c7 ---ZVC", 3, m6801},
  };
  for (const Case& c : cases)
    runCase(c);
}

// tsx gives SP + 1, the address of the last byte pushed, and txs gives X - 1. In the same-high cpx
// cases, $12 - $12 leaves N and V clear on the 6800, yet Z is clear too because it covers the
// whole word.
TEST(Cpu, TransfersAndIndexRegister) {
  const Case cases[] = {
      {"tap", {0x06}, {.a = 0xff}, "pc=1001 a=ff b=00 x=0000 sp=00ff cc=ff HINZVC", 2},
      {"tpa", {0x07}, {.cc = 0xe5}, "pc=1001 a=e5 b=00 x=0000 sp=00ff cc=e5 H--Z-C", 2},
      {"tab", {0x16}, {.a = 0x80, .cc = 0xc2}, "pc=1001 a=80 b=80 x=0000 sp=00ff cc=c8 --N---", 2},
      {"inx", {0x08}, {.x = 0xffff}, "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--", 4},
      {"inx 6801",
       {0x08},
       {.x = 0xffff},
       "pc=1001 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--",
       3,
       m6801},
      {"ldx #$8000",
       {0xce, 0x80, 0x00},
       {.cc = 0xc2},
       "pc=1003 a=00 b=00 x=8000 sp=00ff cc=c8 --N---",
       3},
      {"tsx", {0x30}, {}, "pc=1001 a=00 b=00 x=0100 sp=00ff cc=c0 ------", 4},
      {"txs", {0x35}, {.x = 0x0200}, "pc=1001 a=00 b=00 x=0200 sp=01ff cc=c0 ------", 4},
      // The 6800 compares the high bytes for N and V and leaves C; the 6801 compares words.
      {"cpx 6800",
       {0x8c, 0x80, 0x00},
       {.x = 0x7fff},
       "pc=1003 a=00 b=00 x=7fff sp=00ff cc=ca --N-V-",
       3},
      {"cpx 6801",
       {0x8c, 0x80, 0x00},
       {.x = 0x7fff},
       "pc=1003 a=00 b=00 x=7fff sp=00ff cc=cb --N-VC",
       4,
       m6801},
      {"cpx 6800 same high",
       {0x8c, 0x12, 0xff},
       {.x = 0x1200},
       "pc=1003 a=00 b=00 x=1200 sp=00ff cc=c0 ------",
       3},
      {"cpx 6801 same high",
       {0x8c, 0x12, 0xff},
       {.x = 0x1200},
       "pc=1003 a=00 b=00 x=1200 sp=00ff cc=c9 --N--C",
       4,
       m6801},
      {"pshx, pula, pulb",
       {0x3c, 0x32, 0x33},
       {.x = 0x1234},
       "pc=1003 a=12 b=34 x=1234 sp=00ff cc=c0 ------",
       12,
       m6801,
       3},
  };
  for (const Case& c : cases)
    runCase(c);
}

// Offsets count from the address after the branch: $1002 + $10 = $1012, and $fe is -2, back to
// $1000. A branch costs the same whether taken or not.
TEST(Cpu, BranchesAndCalls) {
  // The gap is filled with zeros, an undefined opcode, so a jsr or rts that lands in it stops the
  // case at the next step. Index 16 is address $1010, the target.
  std::vector<std::uint8_t> callAndReturn(17);
  callAndReturn[0] = 0xbd; // jsr $1010
  callAndReturn[1] = 0x10;
  callAndReturn[2] = 0x10;
  callAndReturn[16] = 0x39; // rts
  const Case cases[] = {
      {"bgt, N and V",
       {0x2e, 0x10},
       {.cc = 0xca},
       "pc=1012 a=00 b=00 x=0000 sp=00ff cc=ca --N-V-",
       4},
      {"ble, N", {0x2f, 0x10}, {.cc = 0xc8}, "pc=1012 a=00 b=00 x=0000 sp=00ff cc=c8 --N---", 4},
      {"bhi, C", {0x22, 0x10}, {.cc = 0xc1}, "pc=1002 a=00 b=00 x=0000 sp=00ff cc=c1 -----C", 4},
      {"bls, Z", {0x23, 0x10}, {.cc = 0xc4}, "pc=1012 a=00 b=00 x=0000 sp=00ff cc=c4 ---Z--", 4},
      {"blt, V", {0x2d, 0x10}, {.cc = 0xc2}, "pc=1012 a=00 b=00 x=0000 sp=00ff cc=c2 ----V-", 4},
      {"bge, V", {0x2c, 0x10}, {.cc = 0xc2}, "pc=1002 a=00 b=00 x=0000 sp=00ff cc=c2 ----V-", 4},
      {"bra *", {0x20, 0xfe}, {}, "pc=1000 a=00 b=00 x=0000 sp=00ff cc=c0 ------", 3, m6801},
      {"brn", {0x21, 0x10}, {}, "pc=1002 a=00 b=00 x=0000 sp=00ff cc=c0 ------", 3, m6801},
      {"jsr and rts",
       callAndReturn,
       {},
       "pc=1003 a=00 b=00 x=0000 sp=00ff cc=c0 ------",
       14,
       Processor::M6800,
       2},
      {"bsr", {0x8d, 0x02}, {}, "pc=1004 a=00 b=00 x=0000 sp=00fd cc=c0 ------", 8},
      {"bsr 6801", {0x8d, 0x02}, {}, "pc=1004 a=00 b=00 x=0000 sp=00fd cc=c0 ------", 6, m6801},
      {"jsr 6801 direct",
       {0x9d, 0x40},
       {},
       "pc=0040 a=00 b=00 x=0000 sp=00fd cc=c0 ------",
       5,
       m6801},
      {"swi",
       {0x3f},
       {.a = 1, .b = 2, .x = 0x0304, .cc = 0xc5},
       "pc=2000 a=01 b=02 x=0304 sp=00f8 cc=d5 -I-Z-C",
       12,
       Processor::M6800,
       1,
       {{0xfffa, 0x20}, {0xfffb, 0x00}}},
      // rti takes CC, B, A, X and the program counter from the stack.
      {"rti",
       {0x3b},
       {.sp = 0x00f8},
       "pc=5566 a=22 b=11 x=3344 sp=00ff cc=c5 ---Z-C",
       10,
       Processor::M6800,
       1,
       {{0xf9, 0xc5},
        {0xfa, 0x11},
        {0xfb, 0x22},
        {0xfc, 0x33},
        {0xfd, 0x44},
        {0xfe, 0x55},
        {0xff, 0x66}}},
  };
  for (const Case& c : cases)
    runCase(c);
}

TEST(Cpu, SwiStacksEveryRegisterProgramCounterFirst) {
  TestBoard test(Processor::M6800);
  test.load(0x1000, {0x3f});
  // Every byte differs from the others, so swapped registers or swapped halves of a word show up.
  test.board.regs = {0x11, 0x22, 0x3344, 0x00ff, 0x1000, 0xc1};
  ASSERT_TRUE(stepBoard(test.board));
  // Low byte first at the top: PC (the address after swi), X, A, B, CC.
  const std::uint8_t stacked[] = {0xc1, 0x22, 0x11, 0x33, 0x44, 0x10, 0x01};
  for (int at = 0; at < 7; ++at)
    EXPECT_EQ(stacked[at], test.board.ram[0xf9 + at]) << at;
}

TEST(Cpu, UndefinedOpcodesOfEachProcessor) {
  for (std::uint8_t opcode : {0x00, 0x02, 0x87, 0xcd, 0xcf})
    for (Processor processor : {Processor::M6800, m6801}) {
      TestBoard test(processor);
      test.load(0x1000, {opcode});
      test.board.regs.pc = 0x1000;
      // The int conversion makes a failure print the opcode as a number, not as a character.
      EXPECT_FALSE(stepBoard(test.board)) << int{opcode};
      EXPECT_EQ(0u, test.board.cycles);
    }
  // The 6801's additions are undefined on the 6800.
  for (std::uint8_t opcode : {0x04, 0x21, 0x38, 0x3d, 0x83, 0x9d, 0xcc, 0xfd}) {
    TestBoard test(Processor::M6800);
    // The two zeros are operand bytes for the longest of these instructions, which take three
    // bytes on the 6801.
    test.load(0x1000, {opcode, 0, 0});
    test.board.regs.pc = 0x1000;
    EXPECT_FALSE(stepBoard(test.board)) << int{opcode};
  }
}

} // namespace
} // namespace zelk
