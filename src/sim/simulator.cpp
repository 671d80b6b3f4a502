/*
 * Carries a zelk-sim command line through to its exit code. runSimulator answers the requests that
 * need no program first, then has readInputs and setUpBoard prepare the board, attaches the
 * observers the options ask for, and runs the program either under the console or straight
 * through. After the stop it finishes the trace file, then the coverage file, and prints the
 * report last, so a file that cannot be written ends in an error instead of a report. The profile,
 * the trace and the source map are locals shared by these steps and live until the function
 * returns.
 */
#include "sim/simulator.h"

#include "core/run_state.h"
#include "debuginfo/debug_dump.h"
#include "host/host.h"
#include "sim/console_session.h"
#include "sim/coverage.h"
#include "sim/cpu.h"
#include "sim/dap_server.h"
#include "sim/loader.h"
#include "sim/report.h"
#include "sim/sim_options.h"
#include "sim/sim_setup.h"
#include "sim/source_map.h"
#include "sim/trace.h"

#include <algorithm>
#include <functional>

namespace zelk {

namespace {

// Faults are passed without a full stop, since the format adds it. The usage text follows here but
// not in fileError, where the command line itself was in order.
int usageError(Host& host, const std::string& fault) {
  printErr(host, "zelk-sim: %s.\n%s", fault.c_str(), simUsageText);
  return simUsageExitCode;
}

int fileError(Host& host, const std::string& fault) {
  printErr(host, "zelk-sim: %s.\n", fault.c_str());
  return simFileExitCode;
}

void showHelp(Host& host) {
  printOut(host,
           "%s\nRuns a program that zelk assembled on a simulated 6800 or 6801 board, "
           "cycle by cycle.\n\n",
           simUsageText);
  // The table of rows ends with a null pointer.
  for (const char* const* row = simHelpRows; *row != nullptr; ++row)
    printOut(host, "%s\n", *row);
  printOut(host, "\nNumbers are written 0x8000, 32768 or $8000; with --dbg an address may be a "
                 "label.\nExit codes: 0 --until or wai, 1 --max-cycles, 2 a file that cannot be "
                 "read,\n3 an undefined opcode or a write to ROM with --strict, 4 usage.\n");
}

// Where the trace goes: standard error, or the file of --trace=FILE.
class TraceOutput {
public:
  explicit TraceOutput(Host& host) : host_(host) {}
  bool open(const std::string& name) {
    // Both an empty name and "-" leave file_ null, which write takes to mean standard error.
    if (name.empty() || name == "-")
      return true;
    file_ = host_.create(name);
    name_ = name;
    return file_ != nullptr;
  }
  void write(const std::string& line) {
    if (file_ != nullptr)
      file_->write(line.data(), line.size());
    else
      host_.writeErr(line.data(), line.size());
  }
  /// False when the file could not be written.
  bool close() { return file_ == nullptr || (file_->close() && file_->commit()); }
  // Empty while the trace goes to standard error. That does not matter to the failure message,
  // because close succeeds when there is no file.
  const std::string& name() const { return name_; }

private:
  Host& host_;
  std::unique_ptr<OutputFile> file_;
  std::string name_;
};

// The entry points of the program for the coverage's search of code: the start and every
// interrupt vector the program sets.
std::vector<std::uint16_t> entryPoints(const Board& board, std::uint16_t start,
                                       const LoadedImage& image) {
  std::vector<std::uint16_t> entries{start};
  std::uint32_t firstVector = board.processor == Processor::M6801 ? 0xfff0 : 0xfff8;
  // Vectors hold the high byte first, so bytes $12 $34 give $1234, and a pair counts only if the
  // program loaded both. The counter is wider than 16 bits so that it can reach 0x10000 and end
  // the loop.
  for (std::uint32_t at = firstVector; at < 0x10000; at += 2)
    if (image.loaded[at] != 0 && image.loaded[at + 1] != 0)
      entries.push_back(static_cast<std::uint16_t>(board.ram[at] << 8 | board.ram[at + 1]));
  return entries;
}

// The file --coverage writes: as named, or the program's name with .info.
std::string coverageName(const SimOptions& options) {
  if (options.coverageFile != "-")
    return options.coverageFile;
  // "out/prog.s19" becomes "out/prog.info". A dot with a slash after it belongs to a folder, so
  // "v1.2/prog" keeps its whole name and becomes "v1.2/prog.info".
  std::string name = options.program;
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos)
    name.resize(dot);
  return name + ".info";
}

// Reads the key of --escape into key: "^]" and the like, one character, or none; false when
// the text is none of them.
bool readEscapeKey(const std::string& text, std::optional<std::uint8_t>& key) {
  constexpr std::uint8_t defaultKey = 0x1d; // Ctrl-]
  // In the ^X form, flipping bit 6 gives the control code: "]" is 0x5d and becomes 0x1d, "?" is
  // 0x3f and becomes 0x7f. Lower-case letters lie above "_", so "^c" is refused. A lone "^" has
  // one character and stands for itself.
  key.reset();
  if (text.empty())
    key = defaultKey;
  else if (text.size() == 2 && text[0] == '^' && text[1] >= '?' && text[1] <= '_')
    key = static_cast<std::uint8_t>(text[1] ^ 0x40);
  else if (text.size() == 1)
    key = static_cast<std::uint8_t>(text[0]);
  // "none" fits no branch above, so key stays empty just as it does for a bad text; the comparison
  // tells the two apart.
  return key || text == "none";
}

} // namespace

// The folder of a file's name, or empty.
std::string folderOf(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

int runSimulator(Host& host, const std::vector<std::string>& arguments, Terminal* terminal) {
  SimOptions options;
  // Help, version and the debug adapter are answered before any input is read, so they work
  // without a usable program.
  if (std::optional<std::string> fault = parseSimOptions(arguments, options))
    return usageError(host, *fault);
  if (options.help) {
    showHelp(host);
    return 0;
  }
  if (options.version) {
    printOut(host, "zelk-sim (%s)\n%s\n", programTitle, copyrightText);
    return 0;
  }
  if (options.dap)
    return runDebugAdapter(host);
  // A bad key is refused even when the run will not use a console.
  std::optional<std::uint8_t> escape;
  if (!readEscapeKey(options.escape, escape))
    return usageError(host,
                      "--escape " + options.escape + ": the key is ^X, one character or none");
  SimInputs inputs;
  if (std::optional<SimFault> fault = readInputs(host, options, inputs))
    return fault->exitCode == simUsageExitCode ? usageError(host, fault->text)
                                               : fileError(host, fault->text);
  const SimSettings& settings = inputs.settings;
  TraceOutput traceOutput(host);
  // Opening the trace file here makes a bad name fail before the program runs.
  if (!traceOutput.open(options.traceFile))
    return fileError(host, "cannot create the trace file " + options.traceFile);

  BoardIo io(host, options.json);
  Board board(settings.processor, io);
  board.strict = options.strict;
  setUpBoard(board, settings, inputs.image);
  // A program run at a terminal waits for its user as long as the user likes.
  if (terminal != nullptr && !options.json && options.maxCycles.empty())
    board.maxCycles = never;
  // The board must be set up by now, because without --start the start address lies in the image's
  // reset vector.
  resetBoard(board, settings.start);
  // Kept for entryPoints, since pc will have moved by the time the run stops.
  std::uint16_t start = board.regs.pc;
  SourceMap map =
      options.dbg.empty() ? SourceMap() : SourceMap(inputs.info, inputs.image.loaded.get());
  // Coverage is worked out from the same counts as the profile, so either option creates it.
  std::optional<Profile> profile;
  if (options.profile || !options.coverageFile.empty())
    profile.emplace();
  Trace trace([&traceOutput](const std::string& line) { traceOutput.write(line); }, map);
  // Declared outside the if so that the pointer in observer stays valid during the run.
  std::optional<BothObservers> both;
  Observer* observer = profile ? &*profile : nullptr;
  if (options.trace && profile)
    observer = &both.emplace(trace, *profile);
  else if (options.trace)
    observer = &trace;

  StopReason stop = StopReason::None;
  // --debug brings up the console even without a terminal. A JSON run takes the other branch,
  // because resolveSettings has refused --debug with --json.
  if (options.debug || (terminal != nullptr && !options.json)) {
    ConsoleSetup setup;
    setup.terminal = terminal;
    setup.observer = observer;
    setup.debugFromStart = options.debug;
    setup.escape = escape;
    setup.sourceDirectory = folderOf(options.dbg);
    stop = runWithConsole(host, board, map, options.dbg.empty() ? nullptr : &inputs.info, setup);
  } else {
    stop = runBoard(board, observer);
  }
  if (!traceOutput.close())
    return fileError(host, "cannot write the trace file " + traceOutput.name());
  if (!options.coverageFile.empty()) {
    std::vector<std::uint8_t> code = findCode(board, inputs.image.loaded.get(),
                                              entryPoints(board, start, inputs.image), *profile);
    std::string text = coverageTracefile(map, code, *profile);
    std::string name = coverageName(options);
    std::unique_ptr<OutputFile> file = host.create(name);
    if (file != nullptr)
      file->write(text.data(), text.size());
    if (file == nullptr || !file->close() || !file->commit())
      return fileError(host, "cannot write the coverage file " + name);
  }

  // A profile that was made for coverage alone is kept out of the report.
  Profile* counted = options.profile ? &*profile : nullptr;
  RunReport report{board, stop, settings.cpuName.c_str(), settings.dumps, counted, map};
  std::string text = options.json ? jsonReport(report) : textReport(report);
  // Output of the program that ended in the middle of a line would otherwise run into the report's
  // first line.
  if (!options.json && !io.atLineStart())
    text.insert(text.begin(), '\n');
  host.writeOut(text.data(), text.size());
  return stopExitCode(stop);
}

} // namespace zelk
