#pragma once

#include "sim/sim_setup.h"

#include <string>
#include <vector>

namespace zelk {

class Host;
class Terminal;


/// The zelk-sim program: loads and runs the program named in arguments (without the
/// program's own name) on host and reports the stop; returns the exit code. terminal, when
/// standard input is one, becomes the board's terminal and the debugger's console.
int runSimulator(Host& host, const std::vector<std::string>& arguments,
                 Terminal* terminal = nullptr);

} // namespace zelk
