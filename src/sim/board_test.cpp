#include "sim/board.h"

#include "host/memory_host.h"
#include "sim/cpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// A board whose program starts at $1000 and whose handlers are at $2000.
struct TestBoard {
  explicit TestBoard(Processor processor, std::string input = "")
      : io(host, true), board(processor, io) {
    host.in = std::move(input);
    setWord(vector::reset, 0x1000);
  }

  void load(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes)
      board.ram[address++] = byte;
  }
  void setWord(std::uint16_t address, std::uint16_t value) {
    board.ram[address] = static_cast<std::uint8_t>(value >> 8);
    board.ram[address + 1] = static_cast<std::uint8_t>(value);
  }
  // Runs from the reset vector with the stack at $00ff.
  StopReason run() {
    resetBoard(board, std::nullopt);
    board.regs.sp = 0x00ff;
    return runBoard(board, nullptr);
  }

  MemoryHost host;
  BoardIo io;
  Board board;
};

constexpr std::uint8_t wai = 0x3e;

TEST(Board, NmiInterruptsALoop) {
  TestBoard test(Processor::M6800);
  test.load(0x1000, {0x20, 0xfe}); // bra *
  test.setWord(vector::nmi, 0x2000);
  test.load(0x2000, {wai});
  test.board.nmiTimes = {100};
  // 25 branches of 4 cycles reach cycle 100; the NMI stacks the registers in 12 cycles, then
  // the handler's wai (9 cycles) waits with the mask set, which nothing can open.
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(121u, test.board.cycles);
  EXPECT_EQ(26u, test.board.instructions);
  EXPECT_EQ(0x2001, test.board.regs.pc);
  EXPECT_EQ(0x00f1, test.board.regs.sp);
  // The NMI stacked the address of the branch it interrupted.
  EXPECT_EQ(0x10, test.board.ram[0xfe]);
  EXPECT_EQ(0x00, test.board.ram[0xff]);
}

TEST(Board, IrqWakesAWaiOnlyWithTheMaskClear) {
  {
    TestBoard test(Processor::M6800);
    test.load(0x1000, {0x0e, wai}); // cli, wai
    test.setWord(vector::irq, 0x2000);
    test.load(0x2000, {wai});
    test.board.irqTimes = {50};
    // cli and wai end at cycle 11; the IRQ at 50 wakes the wai in 4 cycles.
    EXPECT_EQ(StopReason::Wai, test.run());
    EXPECT_EQ(63u, test.board.cycles);
    EXPECT_EQ(3u, test.board.instructions);
  }
  {
    TestBoard test(Processor::M6800);
    test.load(0x1000, {wai});
    test.board.irqTimes = {50};
    EXPECT_EQ(StopReason::Wai, test.run());
    EXPECT_EQ(9u, test.board.cycles);
  }
}

TEST(Board, Stops) {
  {
    TestBoard test(Processor::M6800);
    test.load(0x1000, {0x20, 0xfe});
    test.board.maxCycles = 10;
    EXPECT_EQ(StopReason::MaxCycles, test.run());
    EXPECT_EQ(12u, test.board.cycles);
  }
  {
    TestBoard test(Processor::M6800);
    test.load(0x1000, {0x01, 0x01, 0x01, 0x01, 0x01});
    test.board.addStop(0x1004);
    EXPECT_EQ(StopReason::Until, test.run());
    EXPECT_EQ(8u, test.board.cycles);
  }
  {
    TestBoard test(Processor::M6800);
    test.load(0x1000, {0x01, 0x02});
    EXPECT_EQ(StopReason::UndefinedOpcode, test.run());
    EXPECT_EQ(0x1001, test.board.regs.pc);
    EXPECT_EQ(2u, test.board.cycles);
  }
}

TEST(Board, WritesToTheVectorsAreRefusedAndReportedOncePerAddress) {
  TestBoard test(Processor::M6800);
  // ldx #$1234, stx $fffe, stx $fffe, wai
  test.load(0x1000, {0xce, 0x12, 0x34, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xfe, wai});
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(0x10, test.board.ram[0xfffe]);
  EXPECT_EQ(0x00, test.board.ram[0xffff]);
  ASSERT_EQ(2u, test.board.romWrites.size());
  EXPECT_EQ(0xfffe, test.board.romWrites[0].address);
  EXPECT_EQ(0x1003, test.board.romWrites[0].pc);
  EXPECT_EQ(0x12, test.board.romWrites[0].value);
  EXPECT_EQ(0x34, test.board.romWrites[1].value);
  EXPECT_EQ("zelk-sim: the instruction at $1003 wrote $12 to ROM at $fffe; the write was not "
            "performed\n"
            "zelk-sim: the instruction at $1003 wrote $34 to ROM at $ffff; the write was not "
            "performed\n",
            test.host.err);
}

TEST(Board, StrictStopsAtTheFirstWriteToRom) {
  TestBoard test(Processor::M6800);
  test.board.strict = true;
  test.board.addReadOnly(0x4000, 0x4fff);
  test.load(0x1000, {0x86, 0x55, 0xb7, 0x40, 0x00, 0x01}); // ldaa #$55, staa $4000, nop
  EXPECT_EQ(StopReason::RomWrite, test.run());
  EXPECT_EQ(0x1005, test.board.regs.pc);
  EXPECT_EQ(7u, test.board.cycles);
  EXPECT_EQ(0x00, test.board.ram[0x4000]);
}

TEST(Board, AStackThatWasNeverSetRunsIntoTheVectors) {
  TestBoard test(Processor::M6800);
  test.load(0x1000, {0x36, 0x36, wai}); // psha, psha with the stack pointer 0 after reset
  resetBoard(test.board, std::nullopt);
  runBoard(test.board, nullptr);
  ASSERT_FALSE(test.board.romWrites.empty());
  EXPECT_EQ(0xffff, test.board.romWrites[0].address);
}

// The ACIA receives one character a character time (160 cycles at 8N1 and clock / 16) after
// the last one was read, and asks for an interrupt while it holds one.
TEST(Board, AciaReceiveInterruptWakesAWaitUntilTheInputEnds) {
  TestBoard test(Processor::M6800, "AB");
  test.board.addAcia(0x8000);
  test.load(0x1000, {
                        0x86, 0x03, 0xb7, 0x80, 0x00, // master reset
                        0x86, 0x95, 0xb7, 0x80, 0x00, // receive interrupt, 8N1, clock / 16
                        0x0e, wai, 0x20, 0xfd,        // cli; wait: wai, bra wait
                    });
  test.setWord(vector::irq, 0x2000);
  test.load(0x2000, {0xb6, 0x80, 0x01, 0x97, 0x40, 0x3b}); // ldaa $8001, staa $40, rti
  // Configured by the write at cycle 13, the ACIA has 'A' at 173 and, read at 180, 'B' at 340;
  // read at 347, it finds the input ended at 507, and the wai waits for nothing.
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(507u, test.board.cycles);
  EXPECT_EQ(16u, test.board.instructions);
  EXPECT_EQ('B', test.board.ram[0x40]);
}

TEST(Board, AciaTransmitterIsBusyForOneCharacterTime) {
  MemoryHost host;
  BoardIo io(host, true);
  Acia acia(io);
  acia.write(0, 0x03, 0);
  EXPECT_EQ(0x00, acia.read(0, 5)); // in master reset
  acia.write(0, 0x16, 10);          // 8N1, clock / 64: 640 cycles a character
  EXPECT_EQ(0x02, acia.read(0, 10));
  acia.write(1, 'x', 20);
  EXPECT_EQ(0x00, acia.read(0, 659));
  EXPECT_EQ(0x02, acia.read(0, 660));
  acia.write(0, 0x09, 700); // 7 bits, even parity, 1 stop bit, clock / 16: the eighth bit goes
  acia.write(1, 'y' | 0x80, 710);
  EXPECT_EQ(0x00, acia.read(0, 869));
  EXPECT_EQ(0x02, acia.read(0, 870));
  EXPECT_EQ("xy", io.output());
}

TEST(Board, Mc6801CounterReadsAsTheCyclesSinceReset) {
  TestBoard test(Processor::M6801);
  test.load(0x1000, {0xdc, 0x09, 0xdc, 0x09, wai}); // ldd $09 twice
  test.board.addStop(0x1002);
  // The high byte is read in the third cycle of the first ldd (cycle 2), the low byte with it.
  EXPECT_EQ(StopReason::Until, test.run());
  EXPECT_EQ(0x00, test.board.regs.a);
  EXPECT_EQ(0x02, test.board.regs.b);
  test.board.stopAt[0x1002] = 0;
  EXPECT_EQ(StopReason::Wai, runBoard(test.board, nullptr));
  EXPECT_EQ(0x06, test.board.regs.b);
}

TEST(Board, Mc6801OutputCompareWakesAWai) {
  TestBoard test(Processor::M6801);
  test.load(0x1000, {
                        0xdc, 0x09,       // ldd $09: D = 2
                        0xc3, 0x00, 0x64, // addd #100
                        0xdd, 0x0b,       // std $0b: the compare register is 102
                        0x86, 0x08,       // ldaa #$08
                        0x97, 0x08,       // staa $08: the compare interrupt enabled
                        0x0e, wai,        // cli, wai
                    });
  test.setWord(0xfff4, 0x2000);
  test.load(0x2000, {wai});
  // The wai is waiting at cycle 28; the counter holds 102 in cycle 102, the flag is set from
  // 103, the vector fetched by 107, and the handler's wai ends at 116.
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(116u, test.board.cycles);
  EXPECT_EQ(0x48, test.board.peek(0x08)); // OCF and EOCI
}

TEST(Board, Mc6801OverflowWakesAWai) {
  TestBoard test(Processor::M6801);
  test.load(0x1000, {0x86, 0x04, 0x97, 0x08, 0x0e, wai}); // ETOI, cli, wai
  test.setWord(0xfff2, 0x2000);
  test.load(0x2000, {wai});
  // The counter overflows in cycle 65536.
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(65537u + 4 + 9, test.board.cycles);
}

TEST(Board, Mc6801SerialPortEchoesByInterrupt) {
  TestBoard test(Processor::M6801, "hi");
  test.load(0x1000, {
                        0x86, 0x1a, 0x97, 0x11, // receive interrupt, receiver and transmitter on
                        0x0e, wai, 0x20, 0xfd,  // cli; wait: wai, bra wait
                    });
  test.setWord(0xfff0, 0x2000);
  // ldaa $11, ldaa $12, staa $13, rti
  test.load(0x2000, {0x96, 0x11, 0x96, 0x12, 0x97, 0x13, 0x3b});
  // At E / 16 a character is 160 cycles: 'h' at 164, 'i' at 333 (read at 173), the end of the
  // input at 502 (read at 342).
  EXPECT_EQ(StopReason::Wai, test.run());
  EXPECT_EQ(502u, test.board.cycles);
  EXPECT_EQ("hi", test.io.output());
}

} // namespace
} // namespace zelk
