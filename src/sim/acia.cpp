#include "sim/acia.h"

#include "sim/board_io.h"

#include <string>

namespace zelk {

namespace {

constexpr std::uint8_t receiveFullBit = 0x01;
constexpr std::uint8_t transmitEmptyBit = 0x02;
constexpr std::uint8_t interruptBit = 0x80;

// Bits of a character by the word select (control bits 2-4): a start bit, 7 or 8 data bits,
// a parity bit or none, and 1 or 2 stop bits.
constexpr std::uint8_t characterBits[8] = {11, 11, 10, 10, 11, 10, 11, 11};
constexpr std::uint8_t clockDivider[3] = {1, 16, 64};

} // namespace

std::uint8_t Acia::status(std::uint64_t time) const {
  if (inReset())
    return 0;
  bool asking =
      (receiveInterrupts() && receiver_.full()) || (transmitInterrupts() && transmitEmpty(time));
  return static_cast<std::uint8_t>((receiver_.full() ? receiveFullBit : 0) |
                                   (transmitEmpty(time) ? transmitEmptyBit : 0) |
                                   (asking ? interruptBit : 0));
}

void Acia::reportReset(const char* access) {
  // A real MC6850 does nothing until its master reset; say so once rather than lose the
  // program's output without a word.
  if (resetReported_)
    return;
  resetReported_ = true;
  io_.warn(std::string("the program ") + access +
           " the ACIA before its master reset (3 written to the control register); the ACIA "
           "sends nothing until then (--acia ADDR,ready needs no reset)");
}

std::uint8_t Acia::read(int reg, std::uint64_t time) {
  if (inReset()) [[unlikely]]
    reportReset(reg == 0 ? "read the status register of" : "read the data register of");
  receive(time);
  if (reg == 0)
    return status(time);
  return receiver_.take(time, characterTime_);
}

std::uint8_t Acia::peek(int reg, std::uint64_t time) const {
  return reg == 0 ? status(time) : receiver_.data();
}

void Acia::makeAlwaysReady() {
  alwaysReady_ = true;
  control_ = 0x14; // eight data bits, no parity, one stop bit
  characterTime_ = 1;
  receiver_.enable(0, characterTime_);
}

void Acia::write(int reg, std::uint8_t value, std::uint64_t time) {
  if (reg == 1) {
    if (inReset()) {
      reportReset("wrote to the data register of");
      return;
    }
    // Seven data bits leave the eighth behind.
    bool sevenBits = (control_ & 0x10) == 0;
    io_.send(sevenBits ? value & 0x7f : value);
    transmitDone_ = time + characterTime_;
    return;
  }
  bool wasReset = inReset();
  if (alwaysReady_) {
    // Only the interrupt enables and the word length count; a reset does nothing.
    if ((value & 0x03) != 0x03)
      control_ = value;
    return;
  }
  control_ = value;
  if (inReset()) {
    receiver_.clear();
    return;
  }
  characterTime_ = std::uint64_t{characterBits[(value >> 2) & 7]} * clockDivider[value & 3];
  if (wasReset) {
    receiver_.enable(time, characterTime_);
    transmitDone_ = time;
  }
}

bool Acia::irq(std::uint64_t time) {
  if (receiveInterrupts())
    receive(time);
  return (status(time) & interruptBit) != 0;
}

std::uint64_t Acia::nextIrq(std::uint64_t time) const {
  std::uint64_t next = never;
  if (inReset())
    return next;
  if (receiveInterrupts())
    next = receiver_.nextArrival(io_, time);
  // An empty transmitter already asks, so a transmitDone_ in the past is no future event.
  if (transmitInterrupts() && transmitDone_ > time && transmitDone_ < next)
    next = transmitDone_;
  return next;
}

} // namespace zelk
