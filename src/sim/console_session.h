#pragma once

#include "sim/cpu.h"
#include "sim/source_map.h"

#include <optional>
#include <string>

namespace zelk {

class Host;
class Terminal;
struct DebugInfo;

/// How a run with the debugger at hand is set up.
struct ConsoleSetup {
  Terminal* terminal = nullptr;       ///< the terminal on standard input, or nullptr
  Observer* observer = nullptr;       ///< the trace and the profile, when asked for
  bool debugFromStart = false;        ///< --debug: the console before the first instruction
  std::optional<std::uint8_t> escape; ///< the key that reaches the console from the terminal
  std::string sourceDirectory;        ///< where sources are looked for (the debug file's folder)
};

/// Runs the board with the debugger at hand: its console at once with --debug, else when
/// Ctrl-C or the escape key stops the run at the terminal, and at every breakpoint. Commands
/// come from the terminal (edited) or, without one, a line at a time from standard input, the
/// board then getting no input. Returns the stop the run ends with (Interrupted when the user
/// quits a program that could go on).
StopReason runWithConsole(Host& host, Board& board, const SourceMap& map, const DebugInfo* info,
                          const ConsoleSetup& setup);

} // namespace zelk
