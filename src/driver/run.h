#pragma once

#include "core/paths.h"
#include "host/host.h"

#include <string>
#include <vector>

namespace zelk {

/// Runs the assembler with the command-line arguments (without the program name) on host and
/// returns the exit code. Paths::Reference takes the general path alone, in a build with
/// ZELK_PATH_SWITCH (pathSwitchBuild); no option of the command line reaches it, only the tests
/// and the fuzz target, which compare both.
int runAssembler(Host& host, const std::vector<std::string>& arguments, Paths paths = defaultPaths);

} // namespace zelk
