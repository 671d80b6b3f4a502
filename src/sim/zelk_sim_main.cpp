#include "host/real_host.h"
#include "sim/simulator.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zelk::RealHost host;
  return zelk::finishStandardOutput(host, "zelk-sim", zelk::runSimulator(host, arguments));
}
