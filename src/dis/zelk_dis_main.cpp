/*
 * Runs the disassembler on the command line, flushing the host's output before returning the
 * status.
 */
#include "dis/dis_program.h"
#include "host/real_host.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zelk::RealHost host;
  int status = zelk::runDisassembler(host, arguments);
  host.flushOut();
  return status;
}
