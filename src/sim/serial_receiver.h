#pragma once

#include <cstdint>
#include <limits>

namespace zelk {

class BoardIo;

/// A time that never comes.
inline constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

/// The receiving half of a serial port: a data register that the board's input fills one
/// character time after the port was enabled or its last character was read, so that a fast
/// sender never overruns the program. Times are E cycles.
class SerialReceiver {
public:
  /// Starts to receive at time: the first character can come a character time later.
  void enable(std::uint64_t time, std::uint64_t characterTime) { due_ = time + characterTime; }
  /// Takes a character from the input when one is due at time. A terminal with nothing typed
  /// is asked again a character time later.
  void receive(BoardIo& io, std::uint64_t time, std::uint64_t characterTime);
  /// Reads the data register at time; a full register empties.
  std::uint8_t take(std::uint64_t time, std::uint64_t characterTime);
  /// Empties the register, as a reset of the port does.
  void clear() { full_ = false; }
  bool full() const { return full_; }
  std::uint8_t data() const { return data_; }
  /// The earliest time after time at which a character may arrive, or never.
  std::uint64_t nextArrival(const BoardIo& io, std::uint64_t time) const;

private:
  std::uint8_t data_ = 0;
  bool full_ = false;
  std::uint64_t due_ = 0;
};

} // namespace zelk
