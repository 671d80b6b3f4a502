#pragma once

#include "sim/board.h"

#include <cstdint>
#include <optional>

namespace zelk {

/// Sees a run instruction by instruction (the trace and the profile).
class Observer {
public:
  virtual ~Observer() = default;
  /// The instruction at address ran in cycles; the board shows the state after it.
  virtual void instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) = 0;
  /// The processor took an interrupt through vector in cycles; the board shows the state after.
  virtual void interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) = 0;
};

/// Resets the processor: the program counter from the reset vector, or start.
void resetBoard(Board& board, std::optional<std::uint16_t> start);

/// Runs the board from where it stands until something stops it; observer, when given, sees
/// every instruction and interrupt.
StopReason runBoard(Board& board, Observer* observer);

/// Runs one instruction at the program counter, without looking at interrupts or stops;
/// false, with nothing done, when its opcode is undefined. For tests.
bool stepBoard(Board& board);

} // namespace zelk
