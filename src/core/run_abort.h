#pragma once

namespace zelk {

/// Thrown by whatever ends the run early; the driver catches it and returns its exit code.
struct RunAbort {
  int exitCode;
};

/// The exit codes of the program.
namespace exitcode {
constexpr int success = 0;
constexpr int usage = 1;
constexpr int file = 2;
constexpr int assembly = 3;
constexpr int noMemory = 4;
} // namespace exitcode

} // namespace zelk
