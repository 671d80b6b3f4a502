#pragma once

#include "sim/board.h"
#include "sim/source_map.h"
#include "sim/trace.h"

#include <string>
#include <vector>

namespace zelk {

/// Everything the report of a run shows.
struct RunReport {
  const Board& board;
  StopReason stop;
  const char* cpuName;              ///< "6800", "6801", ...
  std::vector<AddressRange> dumps;  ///< memory to show
  const Profile* profile = nullptr; ///< with --profile
  const SourceMap& map;
};

/// Why the run stopped, as a phrase: "$e021 reached (--until)".
std::string stopText(const Board& board, StopReason stop);
/// The report for people: the stop, the registers, the cycles, then the memory and profile.
std::string textReport(const RunReport& report);
/// The report as one JSON object, the serial output included.
std::string jsonReport(const RunReport& report);
/// The exit code of a stop: 0 asked for, 1 the cycle limit, 3 a fault of the program.
int stopExitCode(StopReason stop);

} // namespace zelk
