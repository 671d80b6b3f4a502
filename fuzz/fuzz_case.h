// The cases of the fuzz targets: how an input becomes the files, the command line and the host
// faults of one whole assembly, and the rules that every run must keep.
#pragma once

#include "core/paths.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelk::fuzz {

/// The content of the earlier object file that a case may put where the run writes its object.
inline constexpr const char* previousObject = "an earlier object file\n";

/// What an input asks for: the arguments, the files and the faults of the host.
struct Case {
  std::vector<std::string> arguments;
  std::string objectName;  // as the run will derive it
  std::string listingName; // empty when the listing goes to standard output
  std::string debugName;   // empty without -g
  std::string faultName;   // the output whose writes fail, if any
  bool faultIsDevice = false;
  std::size_t faultAfter = 0; // bytes a failing regular file accepts before it fails
  std::string uncreatableName;
  bool keepsEarlierObject = false;
  bool sourceVanishes = false;
  bool checkDeterminism = false;
  bool writesDependencies = false; // --deps prog.d, with the messages in the GNU form
  bool rawArguments = false;       // arguments taken from the input may rename every output
  std::map<std::string, std::string> files;
};

/// What a run left behind.
struct Outcome {
  int exitCode = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> deviceData;
  std::map<std::string, std::string> writing; // files still being written after the run
  bool writeFailed = false;
};

/// Reads the case of an input (see fuzz_case.cpp for the layout); any input is a case.
Case makeCase(const std::uint8_t* data, std::size_t size);
/// Called right before and right after the assembler runs, around nothing else.
struct RunHooks {
  void (*start)() = nullptr;
  void (*end)() = nullptr;
};

/// Runs the case on a fresh memory host with its faults; false when the run went over a budget
/// of the host (exponential work the source asked for) and the case is to be dropped.
bool runCase(const Case& c, Outcome& outcome, const RunHooks& hooks = {},
             Paths paths = defaultPaths);
/// Aborts when the outcome breaks a rule that holds for every run.
void checkOutcome(const Case& c, const Outcome& outcome);
/// Aborts when two runs of one case left different bytes anywhere.
void checkSame(const Outcome& first, const Outcome& second);
/// With ZELK_FUZZ_SHOW in the environment, prints the arguments, exit code, console and files.
void show(const Case& c, const Outcome& outcome);
/// Reports a broken rule and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const char* what);

} // namespace zelk::fuzz
