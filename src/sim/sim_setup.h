#pragma once

#include "debuginfo/debug_reader.h"
#include "sim/board.h"
#include "sim/loader.h"
#include "sim/sim_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class Host;

/// Exit codes of zelk-sim beyond those of its stops (0, 1, 3).
inline constexpr int simFileExitCode = 2;  ///< a file that cannot be read or used
inline constexpr int simUsageExitCode = 4; ///< a command line that cannot be used

/// The cycle limit without --max-cycles.
inline constexpr std::uint64_t defaultMaxCycles = 100'000'000;

/// The command line with its numbers read and its labels looked up.
struct SimSettings {
  Processor processor = Processor::M6800;
  std::string cpuName = "6800";
  std::optional<std::uint16_t> load;
  std::optional<std::uint16_t> acia;
  bool aciaReady = false; ///< --acia ADDR,ready
  std::optional<std::uint16_t> start;
  std::vector<AddressRange> rom;
  std::vector<AddressRange> dumps;
  std::vector<std::uint16_t> until;
  std::uint64_t maxCycles = defaultMaxCycles;
  std::vector<std::uint64_t> nmi;
  std::vector<std::uint64_t> irq;
};

/// What a run needs before it starts: the debug file, the settings and the program.
struct SimInputs {
  DebugInfo info;
  SimSettings settings;
  LoadedImage image;
};

/// Why the inputs of a run cannot be used: the exit code and the message (without the
/// program's name and the full stop).
struct SimFault {
  int exitCode;
  std::string text;
};

/// Reads the debug file, the settings and the program that options name; the fault when one
/// of them cannot be used.
std::optional<SimFault> readInputs(Host& host, const SimOptions& options, SimInputs& inputs);

/// Puts the program and the settings' memory, devices and stops on board.
void setUpBoard(Board& board, const SimSettings& settings, const LoadedImage& image);

} // namespace zelk
