#pragma once

#include "sim/serial_receiver.h"

#include <array>
#include <cstdint>

namespace zelk {

class BoardIo;

/// The 6801's on-chip registers at $00-$1f: the ports' data direction and data registers,
/// the 16-bit free-running counter with its output compare (flag, interrupt and the level it
/// gives P21) and overflow flag, and the serial port (transmit to standard output, receive
/// from standard input, one character of 10 bits at the rate of the rate and mode control
/// register). Register access times are E cycles since reset; the counter counts them.
class Mc6801Io {
public:
  explicit Mc6801Io(BoardIo& io) : io_(io) {}

  /// Reads register reg (0 to 31) at time.
  std::uint8_t read(std::uint8_t reg, std::uint64_t time);
  /// What read would return, without its effects (for a memory dump).
  std::uint8_t peek(std::uint8_t reg, std::uint64_t time) const;
  /// Writes register reg (0 to 31) at time.
  void write(std::uint8_t reg, std::uint8_t value, std::uint64_t time);
  /// The vector of the most urgent on-chip interrupt asked for at time, or 0 for none:
  /// input capture, output compare, counter overflow, then the serial port.
  std::uint16_t irqVector(std::uint64_t time);
  /// The earliest time after which irqVector may become non-zero without a register access.
  std::uint64_t nextIrq(std::uint64_t time) const;
  /// A write to $0a loads the counter with the byte written to $09 and its own (the HD6301);
  /// else the counter only takes the preset a write to $09 gives.
  void setFullCounterWrite(bool full) { fullCounterWrite_ = full; }
  /// The level of P21, which the output compare drives when P21 is an output.
  bool p21() const { return p21_; }

private:
  std::uint16_t counter(std::uint64_t time) const {
    return static_cast<std::uint16_t>(time - counterBase_);
  }
  // The first time after from at which the counter holds value, plus one: the flag it sets is
  // seen from then on.
  std::uint64_t whenCounterHolds(std::uint16_t value, std::uint64_t from) const;
  // Sets the flags of the compares and overflows that happened up to time.
  void advanceTimer(std::uint64_t time);
  std::uint8_t timerStatus() const;
  std::uint8_t serialStatus(std::uint64_t time) const;
  bool transmitEmpty(std::uint64_t time) const { return time >= transmitDone_; }
  std::uint64_t characterTime() const;
  bool receiving() const { return (serialControl_ & 0x08) != 0; } // RE
  void receive(std::uint64_t time) {
    if (receiving())
      receiver_.receive(io_, time, characterTime());
  }
  void writeTimer(std::uint8_t reg, std::uint8_t value, std::uint64_t time);
  void writeSerial(std::uint8_t reg, std::uint8_t value, std::uint64_t time);

  BoardIo& io_;
  std::array<std::uint8_t, 32> registers_{}; // those without a function of their own
  // The timer: the counter is time - counterBase_, reset to 0 with the processor.
  std::uint64_t counterBase_ = 0;
  std::uint16_t compare_ = 0xffff;
  std::uint8_t timerControl_ = 0; // the five writable bits of the status register
  std::uint8_t timerFlags_ = 0;   // ICF, OCF and TOF
  std::uint8_t flagsSeen_ = 0;    // the flags the last read of the status register showed
  std::uint64_t compareAt_ = whenCounterHolds(0xffff, 0);
  std::uint64_t overflowAt_ = whenCounterHolds(0x0000, 1);
  std::uint8_t counterLatch_ = 0; // the low byte, kept when the high byte is read
  bool fullCounterWrite_ = false;
  std::uint8_t counterWriteLatch_ = 0; // the byte last written to $09
  bool latched_ = false;
  bool p21_ = false;
  // The serial port.
  std::uint8_t rateControl_ = 0;
  std::uint8_t serialControl_ = 0; // the five writable bits of the status register
  SerialReceiver receiver_;
  std::uint64_t transmitDone_ = 0;
};

} // namespace zelk
