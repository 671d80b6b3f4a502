/*
 * Runs the simulator on the command line's arguments and exits with what finishStandardOutput
 * makes of its result.
 */
#include "host/real_host.h"
#include "sim/simulator.h"
#include "sim/terminal.h"

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // An argc of 0 gives an empty list.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zelk::RealHost host;
  std::unique_ptr<zelk::Terminal> terminal = zelk::Terminal::open();
  return zelk::finishStandardOutput(host, "zelk-sim",
                                    zelk::runSimulator(host, arguments, terminal.get()));
}
