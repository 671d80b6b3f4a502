#pragma once

#include "host/host.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelk {

/// The simulated board's line to the world: what its serial ports send goes to standard
/// output (or is kept for the JSON report), what they receive comes from standard input, and
/// the simulator's own warnings go to standard error.
class BoardIo {
public:
  /// With keepOutput the serial output is kept in output() instead of being written out.
  BoardIo(Host& host, bool keepOutput) : host_(host), keepOutput_(keepOutput) {}

  /// Sends one character.
  void send(std::uint8_t byte);
  /// Takes the next character of the input, if there is one yet.
  InputByte receive(std::uint8_t& byte);
  /// True once the input has ended: nothing will ever be received again.
  bool inputEnded() const { return inputEnded_; }
  /// Writes a warning line to standard error.
  void warn(const std::string& text);
  /// The serial output kept so far (with keepOutput).
  const std::string& output() const { return output_; }
  /// True when the last character sent was a line end (or nothing was sent).
  bool atLineStart() const { return atLineStart_; }
  /// Notes that a line end was written after the output (by the debugger's console).
  void markLineStart() { atLineStart_ = true; }
  /// Sends the serial output to output instead (the debug adapter's output events).
  void setOutput(std::function<void(std::uint8_t)> output) { sendTo_ = std::move(output); }
  /// Takes the serial input from input instead of standard input.
  void setInput(std::function<InputByte(std::uint8_t&)> input) { receiveFrom_ = std::move(input); }
  /// A key that, read from standard input, sets flag instead of reaching the board.
  void setEscape(std::uint8_t key, volatile std::sig_atomic_t* flag) {
    escape_ = key;
    escapeFlag_ = flag;
  }

private:
  Host& host_;
  bool keepOutput_;
  bool inputEnded_ = false;
  bool atLineStart_ = true;
  std::string output_;
  std::function<void(std::uint8_t)> sendTo_;
  std::function<InputByte(std::uint8_t&)> receiveFrom_;
  std::optional<std::uint8_t> escape_;
  volatile std::sig_atomic_t* escapeFlag_ = nullptr;
};

} // namespace zelk
