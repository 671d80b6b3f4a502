#pragma once

// Helpers for the processor's unit tests: a board with memory and nothing else, which a test
// fills with code, and its registers as one line.

#include "host/host.h"
#include "host/memory_host.h"
#include "sim/cpu.h"
#include "sim/trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

/// A board on a memory host, with bytes put straight into its memory.
struct TestBoard {
  explicit TestBoard(Processor processor) : io(host, true), board(processor, io) {}

  void load(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes)
      board.ram[address++] = byte;
  }

  MemoryHost host;
  BoardIo io;
  Board board;
};

/// The program counter and the registers: "pc=1002 a=2a b=00 ...".
inline std::string state(const Board& board) {
  return formatText("pc=%04x ", board.regs.pc) + describeRegisters(board.regs);
}

} // namespace zelk
