#pragma once

// Runs of zelk-sim in-process for the tests: on a memory host as it stands, or on a source that
// zelk assembles first.

#include "host/memory_host.h"
#include "sim/simulator.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelk::test {

/// What a run of zelk-sim printed and returned.
struct SimRun {
  int exitCode = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files; ///< the host's files after the run
};

/// Runs zelk-sim with arguments on host.
inline SimRun runSimulatorOn(MemoryHost& host, const std::vector<std::string>& arguments) {
  SimRun run;
  run.exitCode = runSimulator(host, arguments);
  run.out = host.out;
  run.err = host.err;
  run.files = host.files;
  return run;
}

/// Assembles source as prog.zlk with zelkOptions into prog.s19 and prog.dbg, then runs zelk-sim
/// on prog.s19 with the arguments before it and input as its standard input.
inline SimRun simulate(const std::string& source, std::vector<std::string> arguments,
                       std::vector<std::string> zelkOptions = {}, const std::string& input = "") {
  zelkOptions.insert(zelkOptions.end(), {"-q", "-s", "-g"});
  Result assembled = assemble(source, zelkOptions);
  EXPECT_EQ(0, assembled.exitCode) << assembled.console;
  MemoryHost& host = assembled.host;
  host.out.clear();
  host.err.clear();
  host.in = input;
  arguments.push_back("prog.s19");
  return runSimulatorOn(host, arguments);
}

} // namespace zelk::test
