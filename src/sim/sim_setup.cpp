/*
 * Turns the text of the command line into values a run can use, and puts those values on a board.
 * readInputs works in a fixed order: the debug file comes first because labels and the default
 * processor are taken from it, then the settings, then the program, whose load address is one of
 * those settings. The first step that fails ends the work with an exit code for its kind of fault.
 * setUpBoard is the second half: it takes the finished settings and image and fills a board the
 * caller has already made.
 */
#include "sim/sim_setup.h"

#include "debuginfo/debug_dump.h"
#include "host/host.h"

#include <algorithm>

namespace zelk {

namespace {

constexpr std::uint32_t tag6800 = 0x4d01a900;
constexpr std::uint32_t tag6801 = 0x4d01a901;
constexpr std::uint32_t tag6301 = 0x4d01a902;

// The processor a debug file's tag names, with the name --cpu would give it.
std::optional<std::pair<Processor, const char*>> taggedProcessor(std::uint32_t tag) {
  // An unknown tag gives an empty result, which readInputs turns into a file error before
  // chooseProcessor sees the tag.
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

// Reads the numbers and addresses of the command line; labels need the debug file.
class Resolver {
public:
  explicit Resolver(const DebugInfo* info) : info_(info) {}

  /// The address text names: a number up to $ffff, or a label of the debug file.
  std::optional<std::uint16_t> address(const std::string& text, const char* option) {
    // A number is tried first, so a label spelled like a number is not looked up. $10000 parses as
    // 65536 and is refused here instead of being cut to 0.
    if (std::optional<std::uint64_t> number = parseNumber(text)) {
      if (*number <= 0xffff)
        return static_cast<std::uint16_t>(*number);
      return fail(formatText("%s %s: the address is beyond $ffff", option, text.c_str()));
    }
    // The first match in the file's order wins. A symbol whose value does not fit 16 bits is
    // passed over, so its name ends in the "no such number or label" fault.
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
    // The search starts at the second character, so a leading dash does not count as the
    // separator. In "$4000-$4fff" the dash is at 5, which gives "$4000" and "$4fff".
    std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
      return fail(formatText("%s %s: a range is FIRST-LAST", option, text.c_str()));
    std::optional<std::uint16_t> first = address(text.substr(0, dash), option);
    // When FIRST fails, last takes over its empty value, so the test below covers both ends and
    // LAST is not read.
    std::optional<std::uint16_t> last = first ? address(text.substr(dash + 1), option) : first;
    if (!last)
      return std::nullopt;
    // Equal ends pass and make a range of one byte.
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
  // Returning nullopt_t lets one function end address, range and count, whose optional types
  // differ. The first fault is kept, so later failures do not hide it.
  std::nullopt_t fail(std::string text) {
    if (fault_.empty())
      fault_ = std::move(text);
    return std::nullopt;
  }

  // Null without a debug file. The Resolver does not own it, so it must not outlive the DebugInfo.
  const DebugInfo* info_;
  std::string fault_;
};

// The processor: --cpu, else the debug file's tag, else the 6800.
std::optional<std::string> chooseProcessor(const SimOptions& options, const DebugInfo* info,
                                           SimSettings& settings) {
  // A name given with --cpu settles the matter before the tag is looked at, even when the two
  // disagree; readInputs prints the warning for that case.
  if (!options.cpu.empty()) {
    const NamedProcessor* named = findProcessor(options.cpu);
    if (named == nullptr)
      return "--cpu " + options.cpu + ": the processor is 6800, 6802, 6801, 6803, 6301 or 6303";
    settings.cpuName = options.cpu;
    settings.processor = named->processor;
    return std::nullopt;
  }
  // Settings are left as they are here, so the defaults of SimSettings stand.
  if (info == nullptr)
    return std::nullopt;
  if (const auto tagged = taggedProcessor(info->processorTag)) {
    settings.cpuName = tagged->second;
    settings.processor = tagged->first;
  }
  return std::nullopt;
}

// A text that cannot be read is left out and the loop goes on. The values are then incomplete, so
// the caller must look at the Resolver's fault before it uses them.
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
  // The ACIA takes two addresses, base and base + 1, and the second must stay below the vectors:
  // $fff7 fails on a 6800 because $fff8 is its first vector. The sum is an int, so $ffff + 1 does
  // not wrap to 0.
  std::uint16_t base = *settings.acia;
  std::uint16_t vectors = firstVector(settings.processor);
  if (base + 1 >= vectors)
    return formatText("--acia $%04x: the ACIA would overlap the interrupt vectors", base);
  if (hasOnChipIo(settings.processor) && base < 0x20)
    return formatText("--acia $%04x: the ACIA would overlap the 6801's registers at $00-$1f", base);
  return std::nullopt;
}

// The processor must be chosen before checkAcia runs, because the addresses closed to the ACIA
// depend on it.
std::optional<std::string> resolveSettings(const SimOptions& options, const DebugInfo* info,
                                           SimSettings& settings) {
  if (std::optional<std::string> fault = chooseProcessor(options, info, settings))
    return fault;
  if (options.profile && options.dbg.empty())
    return std::string("--profile needs the debug file (--dbg FILE)");
  if (!options.coverageFile.empty() && options.dbg.empty())
    return std::string("--coverage needs the debug file (--dbg FILE)");
  // The debugger's console writes to standard output, where the JSON report must stand alone.
  if (options.debug && options.json)
    return std::string("--debug and --json cannot go together");
  Resolver resolver(info);
  // An empty text means the option was not given, which is an empty setting and no fault.
  auto optional = [&](const std::string& text, const char* option) {
    return text.empty() ? std::nullopt : resolver.address(text, option);
  };
  settings.load = optional(options.load, "--load");
  std::string aciaAddress = options.acia;
  // "$8000,ready" is split at the comma: the rest must be exactly "ready", and the address is cut
  // back to "$8000".
  if (std::size_t comma = aciaAddress.find(','); comma != std::string::npos) {
    if (aciaAddress.substr(comma + 1) != "ready")
      return "--acia " + options.acia + ": the only mode after the address is ready";
    settings.aciaReady = true;
    aciaAddress.resize(comma);
  }
  settings.acia = optional(aciaAddress, "--acia");
  settings.start = optional(options.start, "--start");
  // The 0 after a failed read is not used, since the fault is returned below. A 0 the user typed
  // is kept, and setUpBoard takes it as no limit.
  if (!options.maxCycles.empty())
    settings.maxCycles = resolver.count(options.maxCycles, "--max-cycles").value_or(0);
  readAll(options.rom, settings.rom, [&](auto& text) { return resolver.range(text, "--rom"); });
  readAll(options.dump, settings.dumps, [&](auto& text) { return resolver.range(text, "--dump"); });
  readAll(options.until, settings.until,
          [&](auto& text) { return resolver.address(text, "--until"); });
  readAll(options.nmi, settings.nmi, [&](auto& text) { return resolver.count(text, "--nmi"); });
  readAll(options.irq, settings.irq, [&](auto& text) { return resolver.count(text, "--irq"); });
  // This has to come before checkAcia: a bad --acia address leaves the setting empty, which
  // checkAcia would accept.
  if (!resolver.fault().empty())
    return resolver.fault();
  return checkAcia(settings);
}

} // namespace

void setUpBoard(Board& board, const SimSettings& settings, const LoadedImage& image) {
  // The copy takes the whole 64K address space, so image.bytes must hold 0x10000 bytes.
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
  // Sorting through reverse iterators puts the largest time first: 5, 20, 10 becomes 20, 10, 5.
  std::sort(board.nmiTimes.rbegin(), board.nmiTimes.rend());
  std::sort(board.irqTimes.rbegin(), board.irqTimes.rend());
}

// On a fault, inputs may be partly filled, so the caller should use them only when the result is
// empty.
std::optional<SimFault> readInputs(Host& host, const SimOptions& options, SimInputs& inputs) {
  auto fileError = [](std::string text) { return SimFault{simFileExitCode, std::move(text)}; };
  auto usageError = [](std::string text) { return SimFault{simUsageExitCode, std::move(text)}; };
  bool withDebugFile = !options.dbg.empty();
  if (withDebugFile) {
    // The caller's error printer adds a full stop of its own, so the one in this message has to go
    // or two would be printed.
    if (std::optional<std::string> fault = loadDebugInfo(host, options.dbg, inputs.info)) {
      fault->pop_back(); // its full stop
      return fileError(*fault);
    }
    // This holds even when --cpu names a processor.
    std::uint32_t tag = inputs.info.processorTag;
    if (!taggedProcessor(tag))
      return fileError(options.dbg + " is for a processor other than the 6800, 6801 and 6301");
  }
  if (std::optional<std::string> fault =
          resolveSettings(options, withDebugFile ? &inputs.info : nullptr, inputs.settings))
    return usageError(*fault);
  // Processors are compared, not names, so two names for one processor give no warning. Without a
  // debug file the tag means nothing, hence the withDebugFile test.
  const auto tagged = taggedProcessor(inputs.info.processorTag);
  if (withDebugFile && !options.cpu.empty() && tagged && tagged->first != inputs.settings.processor)
    printErr(host, "zelk-sim: the debug file %s is for the %s; --cpu %s runs the program.\n",
             options.dbg.c_str(), tagged->second, options.cpu.c_str());
  if (std::optional<std::string> fault =
          loadProgram(host, options.program, inputs.settings.load, inputs.image))
    return fileError(*fault);
  // A vector with just one of its two bytes loaded counts as not set, because the start address
  // would be half undefined.
  if (!inputs.settings.start &&
      (inputs.image.loaded[vector::reset] == 0 || inputs.image.loaded[vector::reset + 1] == 0))
    return fileError(options.program +
                     " does not set the reset vector at $fffe (start it with --start "
                     "ADDR)");
  return std::nullopt;
}

} // namespace zelk
