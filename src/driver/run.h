#pragma once

#include "host/host.h"

#include <string>
#include <vector>

namespace zelk {

/// Runs the assembler with the command-line arguments (without the program name) on host and
/// returns the exit code.
int runAssembler(Host& host, const std::vector<std::string>& arguments);

} // namespace zelk
