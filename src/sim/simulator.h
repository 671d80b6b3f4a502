#pragma once

#include <string>
#include <vector>

namespace zelk {

class Host;
class Terminal;

/// Exit codes of zelk-sim beyond those of its stops (0, 1, 3).
inline constexpr int simFileExitCode = 2;  ///< a file that cannot be read or used
inline constexpr int simUsageExitCode = 4; ///< a command line that cannot be used

/// The zelk-sim program: loads and runs the program named in arguments (without the
/// program's own name) on host and reports the stop; returns the exit code. terminal, when
/// standard input is one, becomes the board's terminal and the debugger's console.
int runSimulator(Host& host, const std::vector<std::string>& arguments,
                 Terminal* terminal = nullptr);

} // namespace zelk
