#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

/// The zelk-sim command line as written; addresses stay text until the debug file's labels
/// are known.
struct SimOptions {
  std::string program;
  std::string cpu; ///< empty: the debug file's processor, or the 6800
  std::string dbg;
  std::string load;
  std::string acia;
  std::string start;
  std::string maxCycles;
  std::vector<std::string> rom;
  std::vector<std::string> until;
  std::vector<std::string> dump;
  std::vector<std::string> nmi;
  std::vector<std::string> irq;
  std::string traceFile;    ///< --trace=FILE; empty: standard error
  std::string coverageFile; ///< --coverage[=FILE]; empty without --coverage
  std::string escape;       ///< --escape KEY: the key that reaches the debugger from the terminal
  bool json = false;
  bool trace = false;
  bool debug = false;   ///< --debug: the interactive debugger before the first instruction
  bool dap = false;     ///< --dap: the debug adapter on standard input and output
  bool version = false; ///< --version
  bool profile = false;
  bool strict = false;
  bool help = false;
};

/// The first line of the usage text.
inline constexpr const char* simUsageText = "Usage: zelk-sim [options] program\n";
/// The options, one to a line, each with its meaning.
extern const char* const simHelpRows[];

/// Reads the arguments (without the program's name) into options; the fault, or nothing.
std::optional<std::string> parseSimOptions(const std::vector<std::string>& arguments,
                                           SimOptions& options);

/// A number in C form (0x8000, 0100 in octal, 32768) or in the source's form ($8000, %1010,
/// @17); nothing when the text is not one.
std::optional<std::uint64_t> parseNumber(std::string_view text);

} // namespace zelk
