#pragma once

#include "sim/cpu.h"
#include "sim/source_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelk {

/// The registers as one line: "a=00 b=00 x=0000 sp=00ff cc=d0 -I----".
std::string describeRegisters(const Registers& regs);
/// The name of an interrupt vector ("irq", "nmi", the 6801's "ocf", ...).
const char* vectorName(std::uint16_t vector);

/// Writes every instruction as it runs: address, bytes, disassembly, the registers after it,
/// its cycles, the cycle count and its source line.
class Trace final : public Observer {
public:
  /// Lines go to write; map names the source lines.
  Trace(std::function<void(const std::string&)> write, const SourceMap& map)
      : write_(std::move(write)), map_(map) {}

  void instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) override;
  void interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) override;

private:
  std::function<void(const std::string&)> write_;
  const SourceMap& map_;
};

/// The cycles and instructions spent at each address.
class Profile final : public Observer {
public:
  Profile();

  void instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) override;
  /// An interrupt's entry counts for the code it enters.
  void interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) override;

  std::uint64_t cyclesAt(std::uint16_t address) const { return cycles_[address]; }
  std::uint64_t instructionsAt(std::uint16_t address) const { return instructions_[address]; }

private:
  std::unique_ptr<std::uint64_t[]> cycles_;
  std::unique_ptr<std::uint64_t[]> instructions_;
};

/// Sends every event to two observers.
class BothObservers final : public Observer {
public:
  BothObservers(Observer& first, Observer& second) : first_(first), second_(second) {}
  void instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) override {
    first_.instruction(board, address, cycles);
    second_.instruction(board, address, cycles);
  }
  void interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) override {
    first_.interrupt(board, vector, cycles);
    second_.interrupt(board, vector, cycles);
  }

private:
  Observer& first_;
  Observer& second_;
};

} // namespace zelk
