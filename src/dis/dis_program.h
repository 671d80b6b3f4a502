#pragma once

#include <string>
#include <vector>

namespace zelk {

class Host;

inline constexpr int disFileExitCode = 2;  ///< a file that cannot be read, used or written
inline constexpr int disUsageExitCode = 4; ///< a command line that cannot be used

/// Runs zelk-dis with the arguments (without the program's name) on host; the exit status.
int runDisassembler(Host& host, const std::vector<std::string>& arguments);

} // namespace zelk
