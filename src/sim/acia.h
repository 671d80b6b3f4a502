#pragma once

#include "sim/serial_receiver.h"

#include <cstdint>

namespace zelk {

class BoardIo;

/// An MC6850 ACIA: the control and status register at its base address, the transmit and
/// receive data register at the next. Its transmit and receive clocks run at the E clock, so
/// a character takes 10 or 11 bits times the clock divider (1, 16 or 64) in E cycles. A
/// character sent goes out at once and the transmit register is empty again one character
/// time later; the next character is received one character time after the last one was
/// read, so a fast sender never overruns the program.
class Acia {
public:
  explicit Acia(BoardIo& io) : io_(io) {}

  /// Makes the ACIA one that is always ready: out of reset from the start (a reset written to
  /// it is ignored), its transmit register always empty and a character received as soon as
  /// the input has one, so that a program's cycles do not depend on the baud rate.
  void makeAlwaysReady();

  /// Reads register 0 (status) or 1 (receive data) at time.
  std::uint8_t read(int reg, std::uint64_t time);
  /// What read would return, without its effects (for a memory dump).
  std::uint8_t peek(int reg, std::uint64_t time) const;
  /// Writes register 0 (control) or 1 (transmit data) at time.
  void write(int reg, std::uint8_t value, std::uint64_t time);
  /// True while the ACIA asks for an interrupt at time.
  bool irq(std::uint64_t time);
  /// The earliest time after which irq may become true without a register access, or never.
  std::uint64_t nextIrq(std::uint64_t time) const;

private:
  bool inReset() const { return !alwaysReady_ && (control_ & 0x03) == 0x03; }
  bool receiveInterrupts() const { return (control_ & 0x80) != 0; }
  bool transmitInterrupts() const { return (control_ & 0x60) == 0x20; }
  bool transmitEmpty(std::uint64_t time) const {
    return alwaysReady_ || (!inReset() && time >= transmitDone_);
  }
  std::uint8_t status(std::uint64_t time) const;
  void reportReset(const char* access);
  void receive(std::uint64_t time) {
    if (!inReset())
      receiver_.receive(io_, time, characterTime_);
  }

  BoardIo& io_;
  std::uint8_t control_ = 0x03; // the ACIA starts in master reset
  SerialReceiver receiver_;
  std::uint64_t transmitDone_ = 0;
  std::uint64_t characterTime_ = 10;
  bool alwaysReady_ = false;
  bool resetReported_ = false; // a program at work before the master reset was told
};

} // namespace zelk
