#include "sim/board_io.h"

namespace zelk {

void BoardIo::send(std::uint8_t byte) {
  auto c = static_cast<char>(byte);
  atLineStart_ = c == '\n';
  if (sendTo_) {
    sendTo_(byte);
    return;
  }
  if (keepOutput_) {
    output_ += c;
    return;
  }
  host_.writeOut(&c, 1);
  // A line is shown as soon as it is complete, also when standard output is a terminal.
  if (atLineStart_)
    host_.flushOut();
}

InputByte BoardIo::receive(std::uint8_t& byte) {
  if (inputEnded_)
    return InputByte::End;
  if (receiveFrom_) {
    InputByte got = receiveFrom_(byte);
    inputEnded_ = got == InputByte::End;
    return got;
  }
  char c = 0;
  InputByte got = host_.readIn(c);
  if (got == InputByte::Read)
    byte = static_cast<std::uint8_t>(c);
  if (got == InputByte::Read && escape_ && byte == *escape_) {
    *escapeFlag_ = 1;
    return InputByte::NotYet;
  }
  if (got == InputByte::End)
    inputEnded_ = true;
  // Whoever types at a terminal sees what the program wrote so far.
  if (got == InputByte::NotYet)
    host_.flushOut();
  return got;
}

void BoardIo::warn(const std::string& text) {
  std::string line = "zelk-sim: " + text + "\n";
  host_.writeErr(line.data(), line.size());
}

} // namespace zelk
