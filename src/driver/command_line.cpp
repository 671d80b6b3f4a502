#include "driver/command_line.h"

#include "codegen/processor.h"
#include "core/assembler.h"
#include "core/names.h"
#include "core/run_abort.h"
#include "frontend/lexical_rules.h"
#include "image/object_writers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace zelk {

namespace {

constexpr int helpTableSize = 30;

constexpr const char* generalHelpRows[] = {
    "-D<name> : Define label, if no name given define DEBUG",
    "-I<path> : Specify include file path string",
    "-c       : Show number of cycles per instruction in listing",
    "-g       : Generate source-level debug information",
    "-h<num>  : Specify height of page for listing",
    "-i       : Ignore case in opcodes",
    "-l       : Generate pass 2 listing",
    "-l<name> : Listing file name",
    "-m       : Show macro expansions in listing",
    "-n       : Disable optimizations",
    "-o<name> : Binary/hex output file name",
    "-p       : Generate pass 1 listing",
    "-q       : Quiet mode",
    "-t       : Generate symbol table",
    "-u       : List memory usage map",
    "-v       : Verbose mode",
    "-w<wid>  : Specify listing width, 131 if no number given",
    "-z       : Fill unused memory with zeros",
};

constexpr char programName[] = "ZELK";

bool helpRowBefore(const char* a, const char* b) {
  if (a[1] != b[1])
    return static_cast<unsigned char>(a[1]) < static_cast<unsigned char>(b[1]);
  if (a[0] != b[0])
    return a[0] == '-';
  return std::strcmp(a, b) < 0;
}

void appendRows(std::vector<const char*>& rows, const char* const* more) {
  for (; *more != nullptr && rows.size() < helpTableSize; ++more)
    rows.push_back(*more);
}

// The command line's texts all go to standard output.
void printBanner(Assembler& as) { printOut(as.host, "%s  %s\n\n", programTitle, copyrightText); }

void printOptionRows(Assembler& as, const std::vector<const char*>& rows) {
  printOut(as.host, "\nOptions:\n");
  for (const char* row : rows)
    printOut(as.host, "\t%s.\n", row);
}

void printUsage(Assembler& as, bool withOptions) {
  std::vector<const char*> rows = optionHelpRows();
  printOut(as.host, "Usage: %s [%s] file\n", programName, usageSummary(rows).c_str());
  if (withOptions)
    printOptionRows(as, rows);
}

[[noreturn]] void showHelp(Assembler& as) {
  printBanner(as);
  printUsage(as, true);
  throw RunAbort{exitcode::usage};
}

[[noreturn]] void unknownOption(Assembler& as, char prefix, char option) {
  printBanner(as);
  printOut(as.host, "Unknown option %c%c.\n", prefix, option);
  printUsage(as, false);
  throw RunAbort{exitcode::usage};
}

// A usage error of a long option or of an option's value: the banner, the message naming the
// option as written, the usage line.
[[noreturn]] void optionError(Assembler& as, const char* message, const std::string& option) {
  printBanner(as);
  printOut(as.host, "%s %s.\n", message, option.c_str());
  printUsage(as, false);
  throw RunAbort{exitcode::usage};
}

// Appends one directory prefix to the include path, separated by ';' from what is there.
void appendIncludePath(AssemblyOptions& options, const std::string& path) {
  if (options.includePath.size() > 1)
    options.includePath += ';';
  options.includePath += path;
}

// The value of a digit in radix, or radix when the character is none.
std::uint32_t digitIn(char c, std::uint32_t radix) {
  std::uint32_t value = c >= '0' && c <= '9'   ? static_cast<std::uint32_t>(c - '0')
                        : c >= 'a' && c <= 'f' ? static_cast<std::uint32_t>(c - 'a' + 10)
                        : c >= 'A' && c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10)
                                               : radix;
  return std::min(value, radix);
}

// A -D value that is wholly a number: an optional sign, then a C integer (10, 010, 0x10) or one
// of the source's radix prefixes ($9000, %1010, @17), from -2^31 to 2^32 - 1; a value of 32 bits
// that is read as unsigned stands for the same bits as a signed one (0xffffffff is -1).
std::optional<std::int32_t> defineValue(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  std::uint32_t radix = 10;
  if (!text.empty() && (text[0] == '$' || text[0] == '%' || text[0] == '@')) {
    radix = text[0] == '$' ? 16 : text[0] == '%' ? 2 : 8;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    radix = 8;
  }
  if (text.empty())
    return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    std::uint32_t digit = digitIn(c, radix);
    if (digit == radix)
      return std::nullopt;
    magnitude = magnitude * radix + digit;
    if (magnitude > 0xffffffffu)
      return std::nullopt;
  }
  if (negative && magnitude > 0x80000000u)
    return std::nullopt;
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

// Whether a source can name name: a letter, '.', '?' or '_', then letters, digits and those, at
// most as many as a name keeps, and not one of the keywords x, hi and lo.
bool isSourceName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(maxIdentifierLength) ||
      classOf(name[0]) != CharClass::Name)
    return false;
  for (char c : name)
    if (!isNameChar(c))
      return false;
  return !keywordOf(NameComparison::Exact, nameWord(name), static_cast<int>(name.size()), false);
}

// -Dname, -Dname=value, or -D alone for DEBUG; option is the letter as written. A value that is
// not wholly a number, or a name that no source can use, is a usage error rather than a label
// defined wrong or not at all.
void defineFromCommandLine(Assembler& as, char option, const std::string& text) {
  std::string name = text.empty() ? "DEBUG" : text;
  std::int32_t value = 1;
  std::size_t equals = text.find('=');
  if (equals != std::string::npos)
    name = text.substr(0, equals);
  if (!isSourceName(name))
    optionError(as, "Invalid name in option", std::string{'-', option} + text);
  if (equals != std::string::npos) {
    std::optional<std::int32_t> parsed = defineValue(std::string_view(text).substr(equals + 1));
    if (!parsed)
      optionError(as, "Invalid value in option", std::string{'-', option} + text);
    value = *parsed;
  }
  (void)as.symbols.define(name, value, SymbolKind::Fixed, 0x50, 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The warning named by name, if any.
std::optional<Warning> warningNamed(std::string_view name) {
  for (const WarningRow& row : warningTable)
    if (row.name == name)
      return row.warning;
  return std::nullopt;
}

// A list of warnings, as -W and --warnings take it: names separated by commas, each turning
// its warning on, "no-" before a name turning it off, "all" every warning, "none" none,
// "error" making them errors. A list that turns nothing on (empty, "error", only "no-" names)
// starts from the usual set (every warning but those -W=all adds). False for an unknown item.
bool applyWarnings(WarningSettings& warnings, std::string_view list) {
  std::vector<std::string_view> items;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start)
      items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  bool turnsOn = false;
  for (std::string_view item : items)
    turnsOn = turnsOn || item == "all" || item == "none" || warningNamed(item).has_value();
  if (!turnsOn && !warnings.any())
    for (const WarningRow& row : warningTable)
      warnings.set(row.warning, row.inDefaultSet);
  for (std::string_view item : items) {
    const bool off = item.substr(0, 3) == "no-";
    std::string_view name = off ? item.substr(3) : item;
    if (name == "all" || name == "none") {
      for (const WarningRow& row : warningTable)
        warnings.set(row.warning, name == "all" && !off);
    } else if (name == "error") {
      warnings.asErrors = !off;
    } else if (std::optional<Warning> warning = warningNamed(name)) {
      warnings.set(*warning, !off);
    } else {
      return false;
    }
  }
  return true;
}

// Reads the digits at text[at...] into a value that saturates instead of overflowing.
unsigned long readDigits(const std::string& text, std::size_t& at) {
  unsigned long value = 0;
  for (; at < text.size() && isDigit(text[at]); ++at)
    value = std::min(value * 10 + static_cast<unsigned long>(text[at] - '0'), 100000000ul);
  return value;
}

void readPageLength(Assembler& as, const std::string& argument, std::size_t& at) {
  if (at >= argument.size() || !isDigit(argument[at])) {
    printOut(as.host, "Page length missing after -h.\n");
    return;
  }
  // The page length is accumulated in 16 bits.
  std::uint16_t length = 0;
  for (; at < argument.size() && isDigit(argument[at]); ++at)
    length = static_cast<std::uint16_t>(length * 10 + (argument[at] - '0'));
  as.options.pageLength = length == 0 ? 0 : std::max<int>(length, 20);
}

void readPageWidth(AssemblyOptions& options, const std::string& argument, std::size_t& at) {
  if (at >= argument.size() || !isDigit(argument[at])) {
    options.pageWidth = 131;
    return;
  }
  options.pageWidth = static_cast<int>(std::clamp(readDigits(argument, at), 60ul, 200ul));
}

// One argument that begins with '-': its option characters, left to right.
void readDashOptions(Assembler& as, const std::string& argument) {
  AssemblyOptions& options = as.options;
  std::size_t at = 1;
  while (at < argument.size()) {
    char option = argument[at++];
    std::string rest = argument.substr(at);
    switch (option) {
    case '?':
      showHelp(as);
    case 'c':
      options.showCycles = true;
      options.textColumn += 5;
      break;
    case 'D':
    case 'd':
      defineFromCommandLine(as, option, rest);
      return;
    case 'g':
      options.debugInfo = true;
      break;
    case 'h':
      readPageLength(as, argument, at);
      break;
    case 'i':
      options.opcodeCompare = NameComparison::IgnoringCase;
      break;
    case 'I':
      appendIncludePath(options, rest);
      return;
    case 'l':
      if (rest.empty()) {
        ++options.passTwoListing;
        break;
      }
      options.listingName = rest;
      return;
    case 'm':
      options.listMacros = true;
      break;
    case 'n':
      options.optimizeState = 1;
      break;
    case 'o':
      options.objectName = rest;
      return;
    case 'p':
      ++options.passOneListing;
      break;
    case 'q':
      options.quiet = true;
      break;
    case 's':
      options.objectFormat = ObjectFormat::SRecords;
      if (at < argument.size() && isDigit(argument[at])) {
        const int digit = argument[at++] - '0';
        options.objectFormat =
            digit < objectFormatCount ? static_cast<ObjectFormat>(digit) : ObjectFormat::Binary;
      }
      break;
    case 't':
      options.listSymbols = true;
      break;
    case 'u':
      options.memoryMap = true;
      break;
    case 'v':
      options.verbose = true;
      break;
    case 'w':
      readPageWidth(options, argument, at);
      break;
    case 'x':
      options.cpuExtensions = -1;
      if (at < argument.size() && isDigit(argument[at])) {
        int digit = argument[at++] - '0';
        options.cpuExtensions = static_cast<std::int16_t>(digit <= 5 ? digit : 0);
      }
      break;
    case 'z':
      options.fillValue = 0;
      break;
    case 'W':
      // -W, -W=all, -Wall, -Wname, -Wno-name, -Werror: the rest of the argument is the list.
      if (!applyWarnings(options.warnings,
                         std::string_view(rest).substr(!rest.empty() && rest[0] == '=')))
        optionError(as, "Invalid value in option", argument);
      return;
    default:
      unknownOption(as, '-', option);
    }
  }
}

void readPlusOptions(Assembler& as, const std::string& argument) {
  for (std::size_t at = 1; at < argument.size(); ++at) {
    if (argument[at] == '?')
      showHelp(as);
    if (argument[at] != 'q')
      unknownOption(as, '+', argument[at]);
  }
}

// The long options, sorted by name. A row names the option (without its "--"), whether it takes
// a value (as "--name=value" or as the next argument), how the help shows it, its help text,
// and what it does; apply returns false when the value is not valid.
struct LongOption {
  std::string_view name;
  bool takesValue;
  const char* usage;
  const char* help;
  bool (*apply)(Assembler& as, const std::string& value);
};

bool showLongHelp(Assembler& as, const std::string&);

bool setColor(Assembler& as, const std::string& value) {
  constexpr std::pair<std::string_view, ColorChoice> choices[] = {
      {"auto", ColorChoice::Auto}, {"always", ColorChoice::Always}, {"never", ColorChoice::Never}};
  for (const auto& [name, choice] : choices) {
    if (value == name) {
      as.options.color = choice;
      return true;
    }
  }
  return false;
}

// --cpu=NAME: any processor of the instruction set, by its number.
bool setCpu(Assembler& as, const std::string& value) {
  const NamedProcessor* named = findProcessor(value);
  if (named == nullptr)
    return false;
  as.options.cpu = named->processor;
  return true;
}

bool setDeps(Assembler& as, const std::string& value) {
  as.options.depsName = value;
  return !value.empty();
}

bool addDepsTarget(Assembler& as, const std::string& value) {
  as.options.depsTargets.push_back(value);
  return !value.empty();
}

bool setDiagnostics(Assembler& as, const std::string& value) {
  if (value != "gnu" && value != "classic")
    return false;
  as.options.diagnostics = value == "gnu" ? DiagnosticsForm::Gnu : DiagnosticsForm::Classic;
  return true;
}

bool setMaxErrors(Assembler& as, const std::string& value) {
  std::uint64_t count = 0;
  for (char c : value) {
    if (!isDigit(c))
      return false;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
    if (count > 0xffffffffu)
      return false;
  }
  as.options.maxErrors = static_cast<std::uint32_t>(count);
  return !value.empty();
}

bool showVersion(Assembler& as, const std::string&) {
  printOut(as.host, "%s  %s\n", programTitle, copyrightText);
  throw RunAbort{exitcode::success};
}

// --warnings alone asks for the usual set; --warnings=LIST as -W takes it.
bool setWarnings(Assembler& as, const std::string& value) {
  return applyWarnings(as.options.warnings, value);
}

bool enableExtensionsOption(Assembler& as, const std::string&) {
  as.options.extensions = true;
  return true;
}

bool keepJumpsLong(Assembler& as, const std::string&) {
  as.options.dialect.keepsJumpsLong = true;
  return true;
}

// A dialect is taken whole; --long-jumps before it still holds. The classic layouts ignore the
// case of mnemonics, as -i does.
void chooseDialect(Assembler& as, const Dialect& dialect) {
  const bool longJumps = as.options.dialect.keepsJumpsLong;
  as.options.dialect = dialect;
  as.options.dialect.keepsJumpsLong = dialect.keepsJumpsLong || longJumps;
  as.options.opcodeCompare = NameComparison::IgnoringCase;
}

bool readMotorolaSources(Assembler& as, const std::string&) {
  chooseDialect(as, motorolaDialect);
  return true;
}

// --dialect=NAME: the layout of the sources, by name.
bool setDialect(Assembler& as, const std::string& value) {
  if (value == "motorola")
    chooseDialect(as, motorolaDialect);
  else if (value == "asl")
    chooseDialect(as, aslDialect);
  else if (value == "crasm")
    chooseDialect(as, crasmDialect);
  else
    return false;
  return true;
}

constexpr LongOption longOptions[] = {
    // clang-format off
    {"color",       true,  "--color=WHEN",      "Colour the GNU form: auto, always or never",       setColor},
    {"cpu",         true,  "--cpu=NAME",        "Assemble for 6800, 6802, 6801, 6803, 6301 or 6303", setCpu},
    {"deps",        true,  "--deps FILE",       "Write a make rule of the outputs' prerequisites", setDeps},
    {"deps-target", true,  "--deps-target NAME", "Name the rule's target instead of the outputs", addDepsTarget},
    {"diagnostics", true,  "--diagnostics=gnu", "Show errors as file:line:column on standard error", setDiagnostics},
    {"dialect",     true,  "--dialect=NAME",    "Read sources of another layout: motorola, asl or crasm", setDialect},
    {"extensions",  false, "--extensions",      "Local labels, repeat blocks and the directives below", enableExtensionsOption},
    {"help",        false, "--help",            "Show this help",                                   showLongHelp},
    {"long-jumps",  false, "--long-jumps",      "Keep jmp and jsr as written",                      keepJumpsLong},
    {"max-errors",  true,  "--max-errors=N",    "Stop after N errors",                              setMaxErrors},
    {"motorola",    false, "--motorola",        "Read classic Motorola sources (with -i and --long-jumps)", readMotorolaSources},
    {"version",     false, "--version",         "Show the program's version",                       showVersion},
    {"warnings",    false, "--warnings[=LIST]", "Warn (-W): LIST of all, error, NAME, no-NAME",     setWarnings},
    // clang-format on
};

static_assert(std::is_sorted(std::begin(longOptions), std::end(longOptions),
                             [](const LongOption& a, const LongOption& b) {
                               return a.name < b.name;
                             }));

// The forms of the extensions, as --help shows them.
struct ExtensionForm {
  const char* syntax;
  const char* help;
};

constexpr ExtensionForm extensionForms[] = {
    // clang-format off
    {".name",                  "A local label of the last label before it (label.name)"},
    {"rept COUNT ... endr",    "The lines COUNT times"},
    {"irp NAME,a,b ... endr",  "The lines once for each value, NAME standing for it"},
    {"while COND ... endw",    "The lines while COND holds (at most 65536 rounds)"},
    {"ifdef NAME, ifndef NAME", "A block assembled when NAME is defined, or not"},
    {"elseif COND",            "The next branch of an if block"},
    {"ifb TEXT, ifnb TEXT",    "A block assembled when TEXT is blank, or not"},
    {"assert COND[,\"text\"]", "An error when COND does not hold"},
    {"error \"text\"",         "An error with the text"},
    {"warning \"text\"",       "A warning with the text"},
    {"message \"text\"",       "The text on standard output"},
    {"align N[,FILL]",         "Pad to a multiple of N with the byte FILL"},
    {"fill COUNT,VALUE",       "The byte VALUE COUNT times"},
    // clang-format on
};

// --help: the usage line with the long options, every option with a line each, on standard
// output; a request, not a usage error.
bool showLongHelp(Assembler& as, const std::string&) {
  std::vector<const char*> rows = optionHelpRows();
  printOut(as.host, "Usage: %s [%s] [--option ...] file\n", programName,
           usageSummary(rows).c_str());
  printOptionRows(as, rows);
  for (const LongOption& option : longOptions)
    printOut(as.host, "\t%-20s: %s.\n", option.usage, option.help);
  printOut(as.host, "\nWarnings (-Wname turns one on, -Wno-name off):\n");
  for (const WarningRow& row : warningTable)
    printOut(as.host, "\t%-20.*s: %.*s.\n", static_cast<int>(row.name.size()), row.name.data(),
             static_cast<int>(row.summary.size()), row.summary.data());
  printOut(as.host, "\nWith --extensions, or #extensions at the top of the source:\n");
  for (const ExtensionForm& form : extensionForms)
    printOut(as.host, "\t%-22s: %s.\n", form.syntax, form.help);
  throw RunAbort{exitcode::success};
}

// One argument that begins with "--" (at index at of arguments): its name, then its value, either
// after "=" or the next argument, which is then consumed.
void readLongOption(Assembler& as, const std::vector<std::string>& arguments, std::size_t& at) {
  const std::string& argument = arguments[at];
  std::size_t equals = argument.find('=');
  std::string_view name =
      std::string_view(argument).substr(2, equals == std::string::npos ? equals : equals - 2);
  const LongOption* option = nullptr;
  for (const LongOption& row : longOptions)
    if (row.name == name)
      option = &row;
  // An option whose usage shows "[=" takes a value only after "=".
  const bool optionalValue =
      option != nullptr && std::string_view(option->usage).find("[=") != std::string_view::npos;
  if (option == nullptr || (!option->takesValue && !optionalValue && equals != std::string::npos))
    optionError(as, "Unknown option", argument);
  std::string value;
  if ((option->takesValue || optionalValue) && equals != std::string::npos) {
    value = argument.substr(equals + 1);
  } else if (option->takesValue) {
    if (at + 1 == arguments.size())
      optionError(as, "Value missing after option", argument);
    value = arguments[++at];
  }
  if (!option->apply(as, value))
    optionError(as, "Invalid value in option",
                equals != std::string::npos ? argument : argument + " " + value);
}

} // namespace

std::vector<const char*> optionHelpRows() {
  std::vector<const char*> rows(std::begin(generalHelpRows), std::end(generalHelpRows));
  appendRows(rows, processorHelpRows);
  appendRows(rows, objectHelpRows);
  std::sort(rows.begin(), rows.end(), helpRowBefore);
  return rows;
}

std::vector<const char*> longOptionUsages() {
  std::vector<const char*> usages;
  for (const LongOption& option : longOptions)
    usages.push_back(option.usage);
  return usages;
}

std::string usageSummary(const std::vector<const char*>& rows) {
  std::string summary;
  for (char prefix : {'-', '+'}) {
    std::string letters;
    for (const char* row : rows) {
      if (row[0] == prefix && (letters.empty() || letters.back() != row[1]))
        letters += row[1];
    }
    if (letters.empty())
      continue;
    if (!summary.empty())
      summary += ' ';
    summary += prefix;
    summary += letters;
  }
  return summary;
}

namespace {

// After "Only one input file": when an option that takes the rest of its argument stood alone
// with its value in the next argument ("-o out.s19"), one more line says how to write it.
void hintValueApart(Assembler& as, const std::vector<std::string>& arguments, std::size_t last) {
  for (std::size_t at = 0; at + 1 <= last; ++at) {
    const std::string& option = arguments[at];
    const std::string& value = arguments[at + 1];
    if (option.size() == 2 && option[0] == '-' && std::strchr("oIDl", option[1]) != nullptr &&
        !value.empty() && value[0] != '-' && value[0] != '+') {
      printOut(as.host, "The value of %s is written in the same argument: %s%s.\n", option.c_str(),
               option.c_str(), value.c_str());
      return;
    }
  }
}

} // namespace

void parseCommandLine(Assembler& as, const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    printBanner(as);
    printUsage(as, false);
    throw RunAbort{exitcode::usage};
  }
  if (arguments[0] == "?")
    showHelp(as);
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // An empty argument names no file; it is skipped, as a lone "-" or "+" is.
    if (argument.empty())
      continue;
    if (argument.rfind("--", 0) == 0) {
      readLongOption(as, arguments, at);
    } else if (argument[0] == '-') {
      readDashOptions(as, argument);
    } else if (argument[0] == '+') {
      readPlusOptions(as, argument);
    } else if (!as.options.sourceName.empty()) {
      printOut(as.host, "Only one input file can be specified.\n");
      hintValueApart(as, arguments, at);
      throw RunAbort{exitcode::usage};
    } else {
      as.options.sourceName = argument;
    }
  }
  if (as.options.sourceName.empty()) {
    printUsage(as, false);
    throw RunAbort{exitcode::usage};
  }
}

} // namespace zelk
