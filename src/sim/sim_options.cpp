/*
 * Reads the command line into SimOptions and converts number texts. Three tables pair option names
 * with members of SimOptions, so parseOption needs one loop for each kind of option.
 * parseSimOptions walks the arguments and passes the index by reference, so that takeValue can
 * step over a value given as the next argument. An empty result means success; the first fault
 * ends the reading and leaves options partly filled. Values are stored as text, and parseNumber is
 * there for the callers that convert them.
 */
#include "sim/sim_options.h"

#include "image/hex_pairs.h"

#include <iterator>

namespace zelk {

namespace {

// An option given at most once; an empty string in its member means that it was not given.
struct ValueOption {
  const char* name;
  std::string SimOptions::*value;
};

struct ListOption {
  const char* name;
  std::vector<std::string> SimOptions::*values;
};

struct FlagOption {
  const char* name;
  bool SimOptions::*flag;
};

// A new option needs a row in the table of its kind, a member in SimOptions and a line in
// simHelpRows; the loops in parseOption then find it.
constexpr ValueOption valueOptions[] = {
    {"--cpu", &SimOptions::cpu},       {"--dbg", &SimOptions::dbg},
    {"--load", &SimOptions::load},     {"--acia", &SimOptions::acia},
    {"--start", &SimOptions::start},   {"--max-cycles", &SimOptions::maxCycles},
    {"--escape", &SimOptions::escape},
};

constexpr ListOption listOptions[] = {
    {"--rom", &SimOptions::rom}, {"--until", &SimOptions::until}, {"--dump", &SimOptions::dump},
    {"--nmi", &SimOptions::nmi}, {"--irq", &SimOptions::irq},
};

// Only the plain --trace matches here; parseOption handles --trace=FILE before it searches the
// tables.
constexpr FlagOption flagOptions[] = {
    {"--json", &SimOptions::json},       {"--trace", &SimOptions::trace},
    {"--profile", &SimOptions::profile}, {"--strict", &SimOptions::strict},
    {"--help", &SimOptions::help},       {"--debug", &SimOptions::debug},
    {"--dap", &SimOptions::dap},         {"--version", &SimOptions::version},
};

// The limit is tested before the multiplication, which could wrap. In decimal, 1844674407370955161
// may be followed by 5, which gives the largest 64-bit value, but not by 6. A digit not below the
// radix, such as 8 in octal, refuses the whole text.
std::optional<std::uint64_t> parseDigits(std::string_view digits, unsigned radix) {
  if (digits.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = hexDigitValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix ||
        value > (UINT64_MAX - static_cast<unsigned>(digit)) / radix)
      return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
  }
  return value;
}

// Takes the option at arguments[at] with its value (after '=' or as the next argument).
std::optional<std::string> takeValue(const std::vector<std::string>& arguments, std::size_t& at,
                                     std::string_view name, std::string& value) {
  const std::string& argument = arguments[at];
  // The caller has matched the name with names, so a longer argument has '=' right after it. For
  // "--cpu=6801" the name has 5 characters and the value starts at 6.
  if (argument.size() > name.size()) {
    value = argument.substr(name.size() + 1);
    return std::nullopt;
  }
  if (at + 1 >= arguments.size())
    return std::string(name) + " needs a value";
  // Moving the caller's index keeps the value from being read again as an argument. The value is
  // taken as it stands, even when it begins with a dash.
  value = arguments[++at];
  return std::nullopt;
}

// True when argument is the option name, alone or with "=value".
bool names(const std::string& argument, std::string_view name, bool takesValue) {
  if (argument.compare(0, name.size(), name) != 0)
    return false;
  // The character after the name decides, so "--debugger" is not taken for "--debug". Without
  // takesValue, "--json=1" does not match either and ends as an unknown option.
  return argument.size() == name.size() || (takesValue && argument[name.size()] == '=');
}

// Reads one option at arguments[at]; the fault, or nothing.
std::optional<std::string> parseOption(const std::vector<std::string>& arguments, std::size_t& at,
                                       SimOptions& options) {
  const std::string& argument = arguments[at];
  // Options whose value is optional take it after '=' only.
  if (argument.rfind("--trace=", 0) == 0 || argument.rfind("--coverage", 0) == 0) {
    // Only the two prefixes tested above get here, and their third character tells them apart.
    bool trace = argument[2] == 't';
    std::size_t equals = argument.find('=');
    // 10 is the length of "--coverage", so the '=' must follow it directly; "--coverages=x" has it
    // at 11 and is refused.
    if (!trace && argument != "--coverage" && equals != 10)
      return "unknown option " + argument;
    // Only a plain --coverage still has an empty value after the next check. It is stored as "-",
    // because an empty coverageFile means that the option was not given.
    std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    if (equals != std::string::npos && value.empty())
      return argument.substr(0, equals) + "= needs a file name";
    (trace ? options.traceFile : options.coverageFile) = value.empty() ? "-" : value;
    // Naming a trace file also turns tracing on, while --coverage leaves the flag as it was.
    options.trace = options.trace || trace;
    return std::nullopt;
  }
  for (const FlagOption& option : flagOptions)
    if (names(argument, option.name, false)) {
      options.*option.flag = true;
      return std::nullopt;
    }
  for (const ValueOption& option : valueOptions) {
    if (!names(argument, option.name, true))
      continue;
    if (!(options.*option.value).empty())
      return std::string(option.name) + " is given twice";
    std::optional<std::string> fault = takeValue(arguments, at, option.name, options.*option.value);
    // An empty value, as from "--cpu=", would look like an option not given and escape the check
    // for a second one.
    if (!fault && (options.*option.value).empty())
      return std::string(option.name) + " needs a value";
    return fault;
  }
  for (const ListOption& option : listOptions) {
    if (!names(argument, option.name, true))
      continue;
    std::string value;
    if (std::optional<std::string> fault = takeValue(arguments, at, option.name, value))
      return fault;
    (options.*option.values).push_back(value);
    return std::nullopt;
  }
  return "unknown option " + argument;
}

} // namespace

// The header declares the array without a size, so readers rely on the closing nullptr to find its
// end.
const char* const simHelpRows[] = {
    "  --cpu CPU          6800, 6802, 6801, 6803, 6301 or 6303 (default: the debug file's, or "
    "6800)",
    "  --load ADDR        the program is a binary file whose first byte goes to ADDR",
    "  --rom FIRST-LAST   make FIRST to LAST read-only (the vectors always are)",
    "  --acia ADDR        an MC6850 ACIA at ADDR and ADDR+1, on standard output and input",
    "  --acia ADDR,ready  an ACIA that is always ready: no reset needed, TDRE always set",
    "  --start ADDR       start at ADDR instead of the reset vector",
    "  --until ADDR       stop when the program reaches ADDR (repeatable)",
    "  --max-cycles N     stop after N cycles (default 100000000, none at a terminal; 0: none)",
    "  --nmi CYCLE        an NMI at cycle CYCLE (repeatable)",
    "  --irq CYCLE        an IRQ from cycle CYCLE until it is taken (repeatable)",
    "  --dump FIRST-LAST  show memory FIRST to LAST at the stop (repeatable)",
    "  --dbg FILE         the debug file (zelk -g): source lines and labels",
    "  --trace            show every instruction on standard error (--trace=FILE: in FILE)",
    "  --profile          cycles per source line and per label at the stop (needs --dbg)",
    "  --strict           a write to read-only memory stops the run",
    "  --json             write the result as one JSON object",
    "  --coverage         the lines run, as an lcov tracefile PROGRAM.info (=FILE; needs --dbg)",
    "  --debug            start in the debugger (Ctrl-C, the escape key and breakpoints stop too)",
    "  --escape KEY       the terminal's key to the debugger: ^X, a character or none (^])",
    "  --dap              the Debug Adapter Protocol on standard input and output (for editors)",
    "  --version          show the program's version",
    "  --help             show this text",
    nullptr,
};

std::optional<std::string> parseSimOptions(const std::vector<std::string>& arguments,
                                           SimOptions& options) {
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // The short forms are handled here because the option tables hold only names with two dashes.
    if (argument == "-h" || argument == "-?") {
      options.help = true;
      continue;
    }
    // A lone "-" is no option and is taken as the program.
    if (argument.size() > 1 && argument[0] == '-') {
      if (std::optional<std::string> fault = parseOption(arguments, at, options))
        return fault;
      continue;
    }
    if (!options.program.empty())
      return "only one program can be given, not also " + argument;
    options.program = argument;
  }
  // Help, the version and the debug adapter can do without a program on the command line.
  if (options.program.empty() && !options.help && !options.version && !options.dap)
    return std::string("no program given");
  return std::nullopt;
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  // The prefix picks the radix: $8000 is 32768 and %1010 is 10. A prefix alone leaves no digits,
  // which parseDigits refuses.
  switch (text[0]) {
  case '$':
    return parseDigits(text.substr(1), 16);
  case '%':
    return parseDigits(text.substr(1), 2);
  case '@':
    return parseDigits(text.substr(1), 8);
  default:
    break;
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return parseDigits(text.substr(2), 16);
  // The size test lets a plain "0" reach the decimal case, as it would have no digits left here.
  // "0100" is read as octal 100, which is 64.
  if (text.size() > 1 && text[0] == '0')
    return parseDigits(text.substr(1), 8);
  return parseDigits(text, 10);
}

} // namespace zelk
