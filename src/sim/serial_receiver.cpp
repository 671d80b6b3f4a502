/*
 * Moves characters from the board's input into a one-character register, where each waits until
 * the register is emptied; take then sets when the next may come.
 */
#include "sim/serial_receiver.h"

#include "sim/board_io.h"

namespace zelk {

void SerialReceiver::receive(BoardIo& io, std::uint64_t time, std::uint64_t characterTime) {
  if (full_ || time < due_ || io.inputEnded())
    return;
  std::uint8_t byte = 0;
  switch (io.receive(byte)) {
  case InputByte::Read:
    data_ = byte;
    full_ = true;
    return;
  case InputByte::NotYet:
    due_ = time + characterTime;
    return;
  case InputByte::End:
    return;
  }
}

std::uint8_t SerialReceiver::take(std::uint64_t time, std::uint64_t characterTime) {
  if (full_) {
    full_ = false;
    due_ = time + characterTime;
  }
  return data_;
}

std::uint64_t SerialReceiver::nextArrival(const BoardIo& io, std::uint64_t time) const {
  if (full_ || io.inputEnded())
    return never;
  // When the due time has passed, the answer is the next cycle, so it stays later than time.
  return due_ > time ? due_ : time + 1;
}

} // namespace zelk
