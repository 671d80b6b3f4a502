#include "sim/simulator.h"

#include "core/run_state.h"
#include "debuginfo/debug_dump.h"
#include "host/host.h"
#include "sim/console_session.h"
#include "sim/coverage.h"
#include "sim/cpu.h"
#include "sim/loader.h"
#include "sim/report.h"
#include "sim/sim_options.h"
#include "sim/source_map.h"
#include "sim/trace.h"

#include <algorithm>
#include <functional>

namespace zelk {

namespace {

constexpr std::uint64_t defaultMaxCycles = 100'000'000;
constexpr std::uint32_t tag6800 = 0x4d01a900;
constexpr std::uint32_t tag6801 = 0x4d01a901;
constexpr std::uint32_t tag6301 = 0x4d01a902;

// The processor a debug file's tag names, with the name --cpu would give it.
std::optional<std::pair<Processor, const char*>> taggedProcessor(std::uint32_t tag) {
  switch (tag) {
  case tag6800:
    return std::pair{Processor::M6800, "6800"};
  case tag6801:
    return std::pair{Processor::M6801, "6801"};
  case tag6301:
    return std::pair{Processor::HD6301, "6301"};
  }
  return std::nullopt;
}

// The command line with its numbers read and its labels looked up.
struct SimSettings {
  Processor processor = Processor::M6800;
  std::string cpuName = "6800";
  std::optional<std::uint16_t> load;
  std::optional<std::uint16_t> acia;
  bool aciaReady = false; ///< --acia ADDR,ready
  std::optional<std::uint16_t> start;
  std::vector<AddressRange> rom;
  std::vector<AddressRange> dumps;
  std::vector<std::uint16_t> until;
  std::uint64_t maxCycles = defaultMaxCycles;
  std::vector<std::uint64_t> nmi;
  std::vector<std::uint64_t> irq;
};

// Reads the numbers and addresses of the command line; labels need the debug file.
class Resolver {
public:
  explicit Resolver(const DebugInfo* info) : info_(info) {}

  /// The address text names: a number up to $ffff, or a label of the debug file.
  std::optional<std::uint16_t> address(const std::string& text, const char* option) {
    if (std::optional<std::uint64_t> number = parseNumber(text)) {
      if (*number <= 0xffff)
        return static_cast<std::uint16_t>(*number);
      return fail(formatText("%s %s: the address is beyond $ffff", option, text.c_str()));
    }
    if (info_ != nullptr)
      for (const DebugSymbol& symbol : info_->symbols)
        if (symbol.name == text && symbol.value >= 0 && symbol.value <= 0xffff)
          return static_cast<std::uint16_t>(symbol.value);
    return fail(formatText(info_ != nullptr ? "%s %s: no such number or label"
                                            : "%s %s: not a number (labels need --dbg)",
                           option, text.c_str()));
  }

  /// "FIRST-LAST", each an address, FIRST not above LAST.
  std::optional<AddressRange> range(const std::string& text, const char* option) {
    std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
      return fail(formatText("%s %s: a range is FIRST-LAST", option, text.c_str()));
    std::optional<std::uint16_t> first = address(text.substr(0, dash), option);
    std::optional<std::uint16_t> last = first ? address(text.substr(dash + 1), option) : first;
    if (!last)
      return std::nullopt;
    if (*first > *last)
      return fail(formatText("%s %s: the range ends before it begins", option, text.c_str()));
    return AddressRange{*first, *last};
  }

  /// A count of cycles.
  std::optional<std::uint64_t> count(const std::string& text, const char* option) {
    if (std::optional<std::uint64_t> number = parseNumber(text))
      return number;
    return fail(formatText("%s %s: not a number", option, text.c_str()));
  }

  const std::string& fault() const { return fault_; }

private:
  std::nullopt_t fail(std::string text) {
    if (fault_.empty())
      fault_ = std::move(text);
    return std::nullopt;
  }

  const DebugInfo* info_;
  std::string fault_;
};

// The processor: --cpu, else the debug file's tag, else the 6800.
std::optional<std::string> chooseProcessor(const SimOptions& options, const DebugInfo* info,
                                           SimSettings& settings) {
  if (!options.cpu.empty()) {
    const NamedProcessor* named = findProcessor(options.cpu);
    if (named == nullptr)
      return "--cpu " + options.cpu + ": the processor is 6800, 6802, 6801, 6803, 6301 or 6303";
    settings.cpuName = options.cpu;
    settings.processor = named->processor;
    return std::nullopt;
  }
  if (info == nullptr)
    return std::nullopt;
  if (const auto tagged = taggedProcessor(info->processorTag)) {
    settings.cpuName = tagged->second;
    settings.processor = tagged->first;
  }
  return std::nullopt;
}

template <typename Value, typename Read>
void readAll(const std::vector<std::string>& texts, std::vector<Value>& values, Read read) {
  for (const std::string& text : texts)
    if (std::optional<Value> value = read(text))
      values.push_back(*value);
}

// Checks what the numbers alone do not: where the ACIA may go.
std::optional<std::string> checkAcia(const SimSettings& settings) {
  if (!settings.acia)
    return std::nullopt;
  std::uint16_t base = *settings.acia;
  std::uint16_t vectors = firstVector(settings.processor);
  if (base + 1 >= vectors)
    return formatText("--acia $%04x: the ACIA would overlap the interrupt vectors", base);
  if (hasOnChipIo(settings.processor) && base < 0x20)
    return formatText("--acia $%04x: the ACIA would overlap the 6801's registers at $00-$1f", base);
  return std::nullopt;
}

std::optional<std::string> resolveSettings(const SimOptions& options, const DebugInfo* info,
                                           SimSettings& settings) {
  if (std::optional<std::string> fault = chooseProcessor(options, info, settings))
    return fault;
  if (options.profile && options.dbg.empty())
    return std::string("--profile needs the debug file (--dbg FILE)");
  if (!options.coverageFile.empty() && options.dbg.empty())
    return std::string("--coverage needs the debug file (--dbg FILE)");
  Resolver resolver(info);
  auto optional = [&](const std::string& text, const char* option) {
    return text.empty() ? std::nullopt : resolver.address(text, option);
  };
  settings.load = optional(options.load, "--load");
  std::string aciaAddress = options.acia;
  if (std::size_t comma = aciaAddress.find(','); comma != std::string::npos) {
    if (aciaAddress.substr(comma + 1) != "ready")
      return "--acia " + options.acia + ": the only mode after the address is ready";
    settings.aciaReady = true;
    aciaAddress.resize(comma);
  }
  settings.acia = optional(aciaAddress, "--acia");
  settings.start = optional(options.start, "--start");
  if (!options.maxCycles.empty())
    settings.maxCycles = resolver.count(options.maxCycles, "--max-cycles").value_or(0);
  readAll(options.rom, settings.rom, [&](auto& text) { return resolver.range(text, "--rom"); });
  readAll(options.dump, settings.dumps, [&](auto& text) { return resolver.range(text, "--dump"); });
  readAll(options.until, settings.until,
          [&](auto& text) { return resolver.address(text, "--until"); });
  readAll(options.nmi, settings.nmi, [&](auto& text) { return resolver.count(text, "--nmi"); });
  readAll(options.irq, settings.irq, [&](auto& text) { return resolver.count(text, "--irq"); });
  if (!resolver.fault().empty())
    return resolver.fault();
  return checkAcia(settings);
}

void setUpBoard(Board& board, const SimSettings& settings, const LoadedImage& image) {
  std::copy(image.bytes.get(), image.bytes.get() + 0x10000, board.ram.get());
  for (AddressRange range : settings.rom)
    board.addReadOnly(range.first, range.last);
  if (settings.acia)
    board.addAcia(*settings.acia);
  if (settings.aciaReady)
    board.acia.makeAlwaysReady();
  for (std::uint16_t address : settings.until)
    board.addStop(address);
  board.maxCycles = settings.maxCycles == 0 ? never : settings.maxCycles;
  // Kept latest first, so that the next one is at the back.
  board.nmiTimes = settings.nmi;
  board.irqTimes = settings.irq;
  std::sort(board.nmiTimes.rbegin(), board.nmiTimes.rend());
  std::sort(board.irqTimes.rbegin(), board.irqTimes.rend());
}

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
  for (std::uint32_t at = firstVector; at < 0x10000; at += 2)
    if (image.loaded[at] != 0 && image.loaded[at + 1] != 0)
      entries.push_back(static_cast<std::uint16_t>(board.ram[at] << 8 | board.ram[at + 1]));
  return entries;
}

// The file --coverage writes: as named, or the program's name with .info.
std::string coverageName(const SimOptions& options) {
  if (options.coverageFile != "-")
    return options.coverageFile;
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
  key.reset();
  if (text.empty())
    key = defaultKey;
  else if (text.size() == 2 && text[0] == '^' && text[1] >= '?' && text[1] <= '_')
    key = static_cast<std::uint8_t>(text[1] ^ 0x40);
  else if (text.size() == 1)
    key = static_cast<std::uint8_t>(text[0]);
  return key || text == "none";
}

// What a run needs before it starts: the debug file, the settings and the program.
struct SimInputs {
  DebugInfo info;
  SimSettings settings;
  LoadedImage image;
};

// Reads the debug file, the settings and the program; the exit code when one of them cannot
// be used, after its message.
std::optional<int> readInputs(Host& host, const SimOptions& options, SimInputs& inputs) {
  bool withDebugFile = !options.dbg.empty();
  if (withDebugFile) {
    if (std::optional<std::string> fault = loadDebugInfo(host, options.dbg, inputs.info)) {
      fault->pop_back(); // its full stop
      return fileError(host, *fault);
    }
    std::uint32_t tag = inputs.info.processorTag;
    if (!taggedProcessor(tag))
      return fileError(host,
                       options.dbg + " is for a processor other than the 6800, 6801 and 6301");
  }
  if (std::optional<std::string> fault =
          resolveSettings(options, withDebugFile ? &inputs.info : nullptr, inputs.settings))
    return usageError(host, *fault);
  const auto tagged = taggedProcessor(inputs.info.processorTag);
  if (withDebugFile && !options.cpu.empty() && tagged && tagged->first != inputs.settings.processor)
    printErr(host, "zelk-sim: the debug file %s is for the %s; --cpu %s runs the program.\n",
             options.dbg.c_str(), tagged->second, options.cpu.c_str());
  if (std::optional<std::string> fault =
          loadProgram(host, options.program, inputs.settings.load, inputs.image))
    return fileError(host, *fault);
  if (!inputs.settings.start &&
      (inputs.image.loaded[vector::reset] == 0 || inputs.image.loaded[vector::reset + 1] == 0))
    return fileError(host, options.program +
                               " does not set the reset vector at $fffe (start it with --start "
                               "ADDR)");
  return std::nullopt;
}

} // namespace

// The folder of a file's name, or empty.
std::string folderOf(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

int runSimulator(Host& host, const std::vector<std::string>& arguments, Terminal* terminal) {
  SimOptions options;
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
  std::optional<std::uint8_t> escape;
  if (!readEscapeKey(options.escape, escape))
    return usageError(host,
                      "--escape " + options.escape + ": the key is ^X, one character or none");
  SimInputs inputs;
  if (std::optional<int> exitCode = readInputs(host, options, inputs))
    return *exitCode;
  const SimSettings& settings = inputs.settings;
  TraceOutput traceOutput(host);
  if (!traceOutput.open(options.traceFile))
    return fileError(host, "cannot create the trace file " + options.traceFile);

  BoardIo io(host, options.json);
  Board board(settings.processor, io);
  board.strict = options.strict;
  setUpBoard(board, settings, inputs.image);
  // A program run at a terminal waits for its user as long as the user likes.
  if (terminal != nullptr && !options.json && options.maxCycles.empty())
    board.maxCycles = never;
  resetBoard(board, settings.start);
  std::uint16_t start = board.regs.pc;
  SourceMap map =
      options.dbg.empty() ? SourceMap() : SourceMap(inputs.info, inputs.image.loaded.get());
  std::optional<Profile> profile;
  if (options.profile || !options.coverageFile.empty())
    profile.emplace();
  Trace trace([&traceOutput](const std::string& line) { traceOutput.write(line); }, map);
  std::optional<BothObservers> both;
  Observer* observer = profile ? &*profile : nullptr;
  if (options.trace && profile)
    observer = &both.emplace(trace, *profile);
  else if (options.trace)
    observer = &trace;

  StopReason stop = StopReason::None;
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

  Profile* counted = options.profile ? &*profile : nullptr;
  RunReport report{board, stop, settings.cpuName.c_str(), settings.dumps, counted, map};
  std::string text = options.json ? jsonReport(report) : textReport(report);
  if (!options.json && !io.atLineStart())
    text.insert(text.begin(), '\n');
  host.writeOut(text.data(), text.size());
  return stopExitCode(stop);
}

} // namespace zelk
