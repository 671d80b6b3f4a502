/*
 * Runs the disassembler as a command: options are parsed first, then the debug file, the control
 * file and the image are loaded, and the finished source goes to standard output or a file. The
 * debug file comes before the choice of processor because its tag supplies the default. Helpers
 * hand back a fault as text, or nothing on success, and runDisassembler turns it into a usage or a
 * file exit code. The output file is created only once the whole source exists, so a fault before
 * that leaves it untouched.
 */
#include "dis/dis_program.h"

#include "core/run_state.h"
#include "debuginfo/debug_dump.h"
#include "debuginfo/debug_reader.h"
#include "dis/control_file.h"
#include "dis/disassembler.h"
#include "host/host.h"
#include "sim/loader.h"
#include "sim/sim_options.h"

#include <optional>

namespace zelk {

namespace {

constexpr const char* usageText =
    "Usage: zelk-dis [--cpu NAME] [--load ADDR] [--entry ADDR]... [--control FILE] [--dbg FILE]"
    " [--motorola] [-o FILE] image\n";

constexpr const char* helpRows[] = {
    "  --cpu NAME         6800, 6802, 6801, 6803, 6301 or 6303 (default: the debug file's)",
    "  --load ADDR        the image is a binary file whose first byte goes to ADDR",
    "  --entry ADDR       code starts at ADDR (as many as needed), beside the vectors",
    "  --control FILE     entry points, data ranges and labels, one statement a line",
    "  --dbg FILE         names from ZELK's debug file",
    "  --motorola         write the classic Motorola layout (for zelk --motorola)",
    "  -o FILE            write the source to FILE instead of standard output",
    "  --help             show this help",
    "  --version          show the program's version",
};

// An empty string means the option was not given, which works because parseOptions refuses empty
// values. load is an optional instead, since 0 is a valid address.
struct DisOptions {
  std::string image;
  std::string cpu;
  std::optional<std::uint16_t> load;
  std::vector<std::uint16_t> entries;
  std::string control;
  std::string dbg;
  std::string output;
  bool motorola = false;
  bool help = false;
  bool version = false;
};

std::optional<std::uint16_t> addressOf(const std::string& text) {
  const std::optional<std::uint64_t> value = parseNumber(text);
  if (!value || *value > 0xffff)
    return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// The value of an option: after "=" or the next argument.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments, std::size_t& at,
                                   bool inline_, const std::string& text) {
  if (inline_)
    return text;
  if (at + 1 >= arguments.size())
    return std::nullopt;
  // Moving at forward makes the caller's loop pass over the value. The next argument is taken
  // whatever it looks like, so "-o --help" names a file called --help.
  return arguments[++at];
}

// Fills options and returns the first fault, or nothing. A fault wins over --help or --version
// elsewhere on the line, because the caller looks at those only after a clean parse.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        DisOptions& options) {
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--help" || argument == "-h" || argument == "-?") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    if (argument == "--motorola") {
      options.motorola = true;
      continue;
    }
    // A lone "-" counts as the image's name, not as an option.
    if (argument.empty() || argument[0] != '-' || argument == "-") {
      if (!options.image.empty())
        return std::string("more than one image given");
      options.image = argument;
      continue;
    }
    // Only the first '=' splits: "-o=a=b" gives the name -o and the value "a=b".
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool inline_ = equals != std::string::npos;
    const std::string text = inline_ ? argument.substr(equals + 1) : std::string();
    // Unknown names must be turned away before a value is fetched, and the choice of field below
    // relies on it.
    const bool known = name == "--cpu" || name == "--load" || name == "--entry" ||
                       name == "--control" || name == "--dbg" || name == "-o";
    if (!known)
      return "unknown option " + argument;
    const std::optional<std::string> value = valueOf(arguments, at, inline_, text);
    // This catches both a missing last argument and an empty value such as "--cpu=".
    if (!value || value->empty())
      return name + " needs a value";
    if (name == "--load" || name == "--entry") {
      const std::optional<std::uint16_t> address = addressOf(*value);
      if (!address)
        return name + " " + *value + ": not an address from 0 to $ffff";
      // Entries add up, while a later --load replaces an earlier one.
      if (name == "--entry")
        options.entries.push_back(*address);
      else
        options.load = address;
      continue;
    }
    // The last branch can only be -o, since the other known names are handled by now.
    std::string& field = name == "--cpu"       ? options.cpu
                         : name == "--control" ? options.control
                         : name == "--dbg"     ? options.dbg
                                               : options.output;
    if (!field.empty())
      return name + " is given twice";
    field = *value;
  }
  // Help and version need no image, so its absence is a fault only without them.
  if (options.image.empty() && !options.help && !options.version)
    return std::string("no image given");
  return std::nullopt;
}

int usageError(Host& host, const std::string& fault) {
  // usageText brings its own line end, so the format adds none after it.
  printErr(host, "zelk-dis: %s.\n%s", fault.c_str(), usageText);
  return disUsageExitCode;
}

int fileError(Host& host, const std::string& fault) {
  printErr(host, "zelk-dis: %s\n", fault.c_str());
  return disFileExitCode;
}

std::optional<std::string> readText(Host& host, const std::string& name, std::string& text) {
  std::unique_ptr<InputFile> file = host.openRead(name);
  if (file == nullptr)
    return "can't open " + name + ".";
  char buffer[65536];
  while (std::size_t got = file->read(buffer, sizeof buffer)) {
    text.append(buffer, got);
    // The limit is 16 MiB, tested after each block, so text can pass it by at most one buffer
    // before the reading stops.
    if (text.size() > (std::size_t{1} << 24))
      return name + " is too large to be a control file.";
  }
  return std::nullopt;
}

// The names of the debug file's code, data and bss labels.
std::vector<AddressName> debugNames(const DebugInfo& info) {
  std::vector<AddressName> names;
  for (const DebugSymbol& symbol : info.symbols) {
    // Bits 4 to 6 of the flags hold the section, and 0 to 2 are kept. A structure's name, defined
    // with flags 0x40, gives 4 and is left out, since its value is a size and not an address.
    const unsigned section = (symbol.flags >> 4) & 7;
    // Names that could not stand as labels in the written source are dropped without a message.
    if (section > 2 || symbol.value < 0 || symbol.value > 0xffff || !isLabelName(symbol.name))
      continue;
    names.push_back({static_cast<std::uint16_t>(symbol.value), symbol.name});
  }
  return names;
}

// The processor of a debug file's tag.
const char* taggedCpu(std::uint32_t tag) {
  switch (tag) {
  case 0x4d01a901:
    return "6801";
  case 0x4d01a902:
    return "6301";
  // Other tags fall back to 6800. The tag never yields 6802, 6803 or 6303, so those must be named
  // with --cpu.
  default:
    return "6800";
  }
}

int writeSource(Host& host, const std::string& output, const std::string& source) {
  if (output.empty()) {
    host.writeOut(source.data(), source.size());
    return 0;
  }
  std::unique_ptr<OutputFile> file = host.create(output);
  if (file == nullptr)
    return fileError(host, "can't create " + output + ".");
  file->write(source.data(), source.size());
  // The commit is tried only after a successful close, and a failure of either makes the command
  // fail.
  if (!file->close() || !file->commit())
    return fileError(host, "can't write " + output + ".");
  return 0;
}

} // namespace

int runDisassembler(Host& host, const std::vector<std::string>& arguments) {
  DisOptions options;
  if (std::optional<std::string> fault = parseOptions(arguments, options))
    return usageError(host, *fault);
  if (options.help) {
    printOut(host, "%s", usageText);
    for (const char* row : helpRows)
      printOut(host, "%s\n", row);
    return 0;
  }
  if (options.version) {
    printOut(host, "zelk-dis, the disassembler of %s\n", programTitle);
    return 0;
  }
  // Without --dbg this stays empty, and debugNames then yields no names.
  DebugInfo info;
  if (!options.dbg.empty()) {
    if (std::optional<std::string> fault = loadDebugInfo(host, options.dbg, info))
      return fileError(host, *fault);
  }
  // An explicit --cpu wins over the debug file's tag; with neither, the processor is 6800.
  std::string cpuName = options.cpu;
  if (cpuName.empty())
    cpuName = options.dbg.empty() ? "6800" : taggedCpu(info.processorTag);
  const NamedProcessor* named = findProcessor(cpuName);
  if (named == nullptr)
    return usageError(host, "--cpu " + cpuName +
                                ": the processor is 6800, 6802, 6801, 6803, 6301 or 6303");
  Controls controls;
  // Entries from the command line come first, and the control file appends to them.
  controls.entries = options.entries;
  if (!options.control.empty()) {
    std::string text;
    if (std::optional<std::string> fault = readText(host, options.control, text))
      return fileError(host, *fault);
    if (std::optional<std::string> fault = readControlFile(text, controls))
      return fileError(host, options.control + ", " + *fault + ".");
  }
  LoadedImage image;
  if (std::optional<std::string> fault = loadProgram(host, options.image, options.load, image))
    return fileError(host, *fault);
  DisassemblerSettings settings;
  settings.cpu = named->processor;
  settings.cpuName = named->name.data();
  settings.motorola = options.motorola;
  settings.imageName = options.image;
  // The disassembler gets plain pointers into image, which keeps ownership and must outlive the
  // call.
  const std::string source = disassembleImage({image.bytes.get(), image.loaded.get()}, settings,
                                              controls, debugNames(info));
  return writeSource(host, options.output, source);
}

} // namespace zelk
