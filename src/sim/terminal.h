#pragma once

#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zelk {

/// The terminal that zelk-sim runs at: the board's terminal while the program runs (raw keys,
/// no echo, Enter as CR) and the debugger's console while it stands (lines edited, with a
/// history). Only where standard input is a terminal and the system has one to offer.
class Terminal {
public:
  /// The terminal on standard input, or nullptr when it is not one (or the system has none).
  static std::unique_ptr<Terminal> open();
  virtual ~Terminal() = default;

  /// Raw while the program runs: every key at once, not echoed, Enter as CR; Ctrl-C still
  /// interrupts. Off, the terminal is as it was found.
  virtual void setRaw(bool raw) = 0;
  /// Reads a line of the debugger's console after prompt, with line editing and a history;
  /// nothing at the end of the input.
  virtual std::optional<std::string> readLine(const std::string& prompt) = 0;
  /// From now on Ctrl-C (SIGINT) sets flag instead of ending the program.
  virtual void catchInterrupt(volatile std::sig_atomic_t* flag) = 0;
};

/// Reads what standard input holds into buffer, waiting at most milliseconds for it to have
/// something: the count, 0 at the end of the input, nothing when nothing came in that time.
std::optional<std::size_t> readStandardInputWithin(char* buffer, std::size_t size,
                                                   int milliseconds);

} // namespace zelk
