#pragma once

#include "host/host.h"

#include <cstdint>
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

private:
  Host& host_;
  bool keepOutput_;
  bool inputEnded_ = false;
  bool atLineStart_ = true;
  std::string output_;
};

} // namespace zelk
