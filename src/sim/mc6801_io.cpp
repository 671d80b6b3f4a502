/*
 * Models the on-chip timer, serial port and port registers from the cycle time passed to each
 * call, instead of ticking a counter. It stores the times at which a compare, an overflow or the
 * end of a transmission is due; read(), write() and irqVector() first set the timer flags whose
 * time has come. read() then takes its value from peek() and applies the side effects, while
 * write() hands timer and serial registers to writeTimer() and writeSerial(). irqVector() picks
 * the pending interrupt, and nextIrq() tells when another can arise. Times must not run backwards,
 * since an update is not undone.
 */
#include "sim/mc6801_io.h"

#include "sim/board_io.h"

namespace zelk {

namespace {

// Registers with a function of their own.
constexpr std::uint8_t port2Direction = 0x01;
constexpr std::uint8_t port2Data = 0x03;
constexpr std::uint8_t timerStatusReg = 0x08;
constexpr std::uint8_t counterHigh = 0x09;
constexpr std::uint8_t counterLow = 0x0a;
constexpr std::uint8_t compareHigh = 0x0b;
constexpr std::uint8_t compareLow = 0x0c;
constexpr std::uint8_t captureHigh = 0x0d;
constexpr std::uint8_t captureLow = 0x0e;
constexpr std::uint8_t rateControlReg = 0x10;
constexpr std::uint8_t serialStatusReg = 0x11;
constexpr std::uint8_t receiveDataReg = 0x12;
constexpr std::uint8_t transmitDataReg = 0x13;

// Timer status bits.
constexpr std::uint8_t inputCaptureFlag = 0x80;
constexpr std::uint8_t outputCompareFlag = 0x40;
constexpr std::uint8_t overflowFlag = 0x20;
constexpr std::uint8_t outputCompareEnable = 0x08;
constexpr std::uint8_t overflowEnable = 0x04;
constexpr std::uint8_t outputLevel = 0x01;

// Serial status bits.
constexpr std::uint8_t receiveFullBit = 0x80;
constexpr std::uint8_t transmitEmptyBit = 0x20;
constexpr std::uint8_t receiveInterruptEnable = 0x10;
constexpr std::uint8_t receiveEnable = 0x08;
constexpr std::uint8_t transmitInterruptEnable = 0x04;
constexpr std::uint8_t transmitEnable = 0x02;

constexpr std::uint64_t counterPeriod = 0x10000;
// The E clock divided by 16, 128, 1024 or 4096 gives the bit rate.
constexpr std::uint64_t bitTimes[4] = {16, 128, 1024, 4096};

constexpr std::uint16_t serialVector = 0xfff0;
constexpr std::uint16_t overflowVector = 0xfff2;
constexpr std::uint16_t compareVector = 0xfff4;
constexpr std::uint16_t captureVector = 0xfff6;

// The first time at or after next, at or after when, that is due again every period: a flag
// that is set every period is brought up to date without a loop.
std::uint64_t nextPeriodAfter(std::uint64_t due, std::uint64_t time) {
  // A due time equal to time counts as past, so the result is strictly later and one event cannot
  // set its flag twice: due 100 and time 70000 give 100 + 2 * 65536 = 131172.
  if (due > time)
    return due;
  return due + ((time - due) / counterPeriod + 1) * counterPeriod;
}

} // namespace

// The 16-bit difference wraps, so ahead is 0 to 65535 cycles; the result is one cycle after the
// counter shows value. With the counter at $fff0 and value $0005, ahead is 21 and the result is
// from + 22.
std::uint64_t Mc6801Io::whenCounterHolds(std::uint16_t value, std::uint64_t from) const {
  auto ahead = static_cast<std::uint16_t>(value - counter(from));
  return from + ahead + 1;
}

// Several periods that went by unseen set a flag only once. The pin takes the output level in
// force before the current access, because write() calls this before it changes a register.
void Mc6801Io::advanceTimer(std::uint64_t time) {
  if (compareAt_ <= time) {
    timerFlags_ |= outputCompareFlag;
    if ((registers_[port2Direction] & 0x02) != 0)
      p21_ = (timerControl_ & outputLevel) != 0;
    compareAt_ = nextPeriodAfter(compareAt_, time);
  }
  if (overflowAt_ <= time) {
    timerFlags_ |= overflowFlag;
    overflowAt_ = nextPeriodAfter(overflowAt_, time);
  }
}

std::uint8_t Mc6801Io::timerStatus() const { return timerFlags_ | timerControl_; }

// A character takes ten bits: start, eight data and stop. Rate 0 gives 160 cycles.
std::uint64_t Mc6801Io::characterTime() const { return 10 * bitTimes[rateControl_ & 3]; }

std::uint8_t Mc6801Io::serialStatus(std::uint64_t time) const {
  return static_cast<std::uint8_t>((receiver_.full() ? receiveFullBit : 0) |
                                   (transmitEmpty(time) ? transmitEmptyBit : 0) | serialControl_);
}

std::uint8_t Mc6801Io::read(std::uint8_t reg, std::uint64_t time) {
  advanceTimer(time);
  receive(time);
  std::uint8_t value = peek(reg, time);
  switch (reg) {
  case timerStatusReg:
    // Remembers which flags the program has seen: one that is set after this read survives the
    // access that would clear it.
    flagsSeen_ = timerFlags_;
    break;
  case counterHigh:
    // Reading the status with the overflow flag set, then the counter, clears the flag.
    timerFlags_ &= static_cast<std::uint8_t>(~(flagsSeen_ & overflowFlag));
    flagsSeen_ &= static_cast<std::uint8_t>(~overflowFlag);
    // Holds the low byte for the following read of $0a: if $12ff moves on to $1300 between the
    // reads, the program still gets $12ff.
    counterLatch_ = static_cast<std::uint8_t>(counter(time));
    latched_ = true;
    break;
  case counterLow:
    latched_ = false;
    break;
  case receiveDataReg:
    (void)receiver_.take(time, characterTime());
    break;
  default:
    break;
  }
  return value;
}

// Does not call advanceTimer(), so the timer flags are only as recent as the last call that did.
std::uint8_t Mc6801Io::peek(std::uint8_t reg, std::uint64_t time) const {
  switch (reg) {
  case port2Data: {
    std::uint8_t value = registers_[port2Data];
    if ((registers_[port2Direction] & 0x02) != 0)
      value = static_cast<std::uint8_t>((value & ~0x02) | (p21_ ? 0x02 : 0));
    return value;
  }
  case timerStatusReg:
    return timerStatus();
  case counterHigh:
    return static_cast<std::uint8_t>(counter(time) >> 8);
  case counterLow:
    return latched_ ? counterLatch_ : static_cast<std::uint8_t>(counter(time));
  case compareHigh:
    return static_cast<std::uint8_t>(compare_ >> 8);
  case compareLow:
    return static_cast<std::uint8_t>(compare_);
  case captureHigh:
  case captureLow:
    return 0; // nothing drives the capture input
  case rateControlReg:
    return rateControl_;
  case serialStatusReg:
    return serialStatus(time);
  case receiveDataReg:
    return receiver_.data();
  default:
    return registers_[reg & 31];
  }
}

void Mc6801Io::writeTimer(std::uint8_t reg, std::uint8_t value, std::uint64_t time) {
  switch (reg) {
  case timerStatusReg:
    timerControl_ = value & 0x1f;
    return;
  case counterHigh:
  case counterLow: {
    // A write to $09 presets the counter to $fff8, and keeps its byte for $0a; a write to $0a
    // (the HD6301 only) loads the counter with both bytes.
    std::uint16_t value16 = 0xfff8;
    if (reg == counterHigh)
      counterWriteLatch_ = value;
    else
      value16 = static_cast<std::uint16_t>(counterWriteLatch_ << 8 | value);
    // Makes the counter hold value16 in the cycle after the write. The due times are absolute, so
    // both are worked out again once the base has moved: after a preset at time t the counter
    // reaches 0 at t + 9, and the overflow is due at t + 10.
    counterBase_ = time + 1 - value16;
    compareAt_ = whenCounterHolds(compare_, time + 1);
    overflowAt_ = whenCounterHolds(0, time + 1);
    return;
  }
  default:
    break;
  }
  // Reading the status with the compare flag set, then writing the compare register, clears
  // the flag; the compare waits for the cycle after the write.
  timerFlags_ &= static_cast<std::uint8_t>(~(flagsSeen_ & outputCompareFlag));
  // Another clear needs another status read, so a match between the two byte writes keeps its
  // flag.
  flagsSeen_ &= static_cast<std::uint8_t>(~outputCompareFlag);
  compare_ = reg == compareHigh ? static_cast<std::uint16_t>((compare_ & 0x00ff) | value << 8)
                                : static_cast<std::uint16_t>((compare_ & 0xff00) | value);
  compareAt_ = whenCounterHolds(compare_, time + 1);
}

void Mc6801Io::writeSerial(std::uint8_t reg, std::uint8_t value, std::uint64_t time) {
  switch (reg) {
  case rateControlReg:
    rateControl_ = value & 0x0f;
    return;
  case serialStatusReg: {
    // Only bits going from 0 to 1 count, so this must come before serialControl_ changes: writing
    // $0a over $08 leaves $02, which starts the transmitter without enabling the receiver again.
    std::uint8_t enabled = static_cast<std::uint8_t>(value & ~serialControl_);
    serialControl_ = value & 0x1f;
    if ((enabled & receiveEnable) != 0)
      receiver_.enable(time, characterTime());
    if ((enabled & transmitEnable) != 0)
      transmitDone_ = time;
    return;
  }
  case transmitDataReg:
    if ((serialControl_ & transmitEnable) == 0)
      return;
    // The character leaves at once and only the end of transmission waits: at rate 0, a write at
    // time 1000 sets transmitDone_ to 1160.
    io_.send(value);
    transmitDone_ = time + characterTime();
    return;
  default:
    return;
  }
}

void Mc6801Io::write(std::uint8_t reg, std::uint8_t value, std::uint64_t time) {
  advanceTimer(time);
  receive(time);
  switch (reg) {
  case counterLow:
    if (fullCounterWrite_)
      writeTimer(reg, value, time);
    return;
  case timerStatusReg:
  case counterHigh:
  case compareHigh:
  case compareLow:
    writeTimer(reg, value, time);
    return;
  case captureHigh:
  case captureLow:
  case receiveDataReg:
    return; // read-only
  case rateControlReg:
  case serialStatusReg:
  case transmitDataReg:
    writeSerial(reg, value, time);
    return;
  default:
    registers_[reg & 31] = value;
    return;
  }
}

std::uint16_t Mc6801Io::irqVector(std::uint64_t time) {
  advanceTimer(time);
  // The shift moves the enable bits $10, $08 and $04 onto their flags $80, $40 and $20. The tests
  // below go by priority: with $60 asked, the compare comes before the overflow.
  std::uint8_t asked = timerFlags_ & static_cast<std::uint8_t>(timerControl_ << 3);
  if ((asked & inputCaptureFlag) != 0)
    return captureVector;
  if ((asked & outputCompareFlag) != 0)
    return compareVector;
  if ((asked & overflowFlag) != 0)
    return overflowVector;
  if ((serialControl_ & receiveInterruptEnable) != 0) {
    receive(time);
    if (receiver_.full())
      return serialVector;
  }
  if ((serialControl_ & (transmitInterruptEnable | transmitEnable)) ==
          (transmitInterruptEnable | transmitEnable) &&
      transmitEmpty(time))
    return serialVector;
  return 0;
}

// Skips a timer flag that is already set, since irqVector() reports that one now. The result stays
// at never when no enabled source has an event ahead.
std::uint64_t Mc6801Io::nextIrq(std::uint64_t time) const {
  std::uint64_t next = never;
  auto earlier = [&](std::uint64_t at) { next = at < next ? at : next; };
  if ((timerControl_ & outputCompareEnable) != 0 && (timerFlags_ & outputCompareFlag) == 0)
    earlier(compareAt_);
  if ((timerControl_ & overflowEnable) != 0 && (timerFlags_ & overflowFlag) == 0)
    earlier(overflowAt_);
  if ((serialControl_ & receiveInterruptEnable) != 0 && receiving())
    earlier(receiver_.nextArrival(io_, time));
  if ((serialControl_ & (transmitInterruptEnable | transmitEnable)) ==
          (transmitInterruptEnable | transmitEnable) &&
      transmitDone_ > time)
    earlier(transmitDone_);
  return next;
}

} // namespace zelk
