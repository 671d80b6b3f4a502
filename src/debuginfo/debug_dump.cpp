/*
 * Turns a debug information file into a text report, a JSON object, a plain symbol list or NoICE
 * commands. runDebugDump sorts out the arguments and has loadDebugInfo read the file whole, decode
 * it into a DebugInfo and check its header checksum. One of four functions then builds the entire
 * output as a string from that DebugInfo, and the string is written in a single call. A file that
 * can't be read or decoded therefore yields a message and exit code 2, never half an output.
 * Faults travel as an optional string, where no value means success.
 */
#include "debuginfo/debug_dump.h"

#include "core/run_state.h"
#include "debuginfo/debug_file.h"
#include "host/host.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

namespace zelk {

namespace {

// Tags are compared as whole 32-bit numbers, so one that differs in any bit has no processor name.
constexpr std::uint32_t tag6800 = 0x4d01a900;
constexpr std::uint32_t tag6801 = 0x4d01a901;
constexpr std::uint32_t tag6301 = 0x4d01a902;

// Indexed by bits 0-2 of a symbol's flags, so the order must stay that of the size classes.
// Classes 6 and 7 lie past the end and have no name.
constexpr const char* sizeNames[] = {"none", "byte", "word", "block", "long", "code"};
// Indexed by bits 4-6 of the flags. The nullptr keeps section 3's place, so that "struct" stays at
// 4; sections 3, 6 and 7 have no name.
constexpr const char* sectionNames[] = {"code", "data", "bss", nullptr, "struct", "constant"};

// No debug file comes near this; anything larger is refused before it fills the memory.
constexpr std::size_t largestFile = std::size_t{256} << 20;

// Printed on its own after a usage error and ahead of helpText for --help, so a new option has to
// be added to both texts.
constexpr char usageText[] = "Usage: zelk-dbg [--json | --symbols | --noice] file.dbg\n";
constexpr char helpText[] =
    "Prints a ZELK debug information file (written with zelk -g): its header, processor,\n"
    "source files, symbols and line table; with --json as one JSON object.\n"
    "\n"
    "  --json      write JSON instead of text\n"
    "  --symbols   write the symbols alone, one \"name value\" a line, by value\n"
    "  --noice     write the symbols as a NoICE command file (DEF name value)\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 file unreadable, damaged or truncated.\n";

// Bit 7 lies outside both the size class and the section, and tells that the value is stored in
// four bytes. Flags 94, for example, are long, section 1 (data), size class 4 (long).
bool isLong(std::uint8_t flags) { return (flags & 0x80) != 0; }

// A size class or section without a name of its own is shown by its number.
std::string sizeText(std::uint8_t flags) {
  const char* name = debugSizeName(flags);
  return name != nullptr ? name : formatText("class %d", flags & 7);
}

std::string sectionText(std::uint8_t flags) {
  const char* name = debugSectionName(flags);
  return name != nullptr ? name : formatText("section %d", (flags >> 4) & 7);
}

// A value stored in 2 bytes is 0 to 65535; one stored in 4 bytes is shown with all 32 bits.
std::string valueText(const DebugSymbol& symbol) {
  if (isLong(symbol.flags))
    return formatText("$%08lx",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(symbol.value)));
  // The mask keeps the output to four digits: a value of 10 gives $000a.
  return formatText("$%04lx", static_cast<unsigned long>(symbol.value & 0xffff));
}

// The version is held in hundredths, and the padding keeps its last two digits: 130 gives 1.30 and
// 105 gives 1.05.
std::string versionText(unsigned version) {
  return formatText("%u.%02u", version / 100, version % 100);
}

// The tag is printed even when it has a name, so an unknown processor can still be identified from
// the report.
std::string processorText(std::uint32_t tag) {
  const char* name = debugProcessorName(tag);
  return formatText("%s (tag %08lx)", name != nullptr ? name : "unknown",
                    static_cast<unsigned long>(tag));
}

// A number outside the file list, negative ones included, is shown as it is, "file 7" for
// instance, so one odd line entry doesn't stop the report.
std::string fileName(const DebugInfo& info, int number) {
  if (number >= 0 && static_cast<std::size_t>(number) < info.files.size())
    return info.files[static_cast<std::size_t>(number)];
  return formatText("file %d", number);
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when none starts there.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(at);
  // Bytes 80 to bf only continue a sequence, c0 and c1 could only start an overlong form, and f5
  // and above would pass U+10FFFF, so all of these give 0. A first byte of e2 announces three
  // bytes.
  std::size_t length = first < 0x80                     ? 1
                       : first >= 0xc2 && first <= 0xdf ? 2
                       : first >= 0xe0 && first <= 0xef ? 3
                       : first >= 0xf0 && first <= 0xf4 ? 4
                                                        : 0;
  // A sequence cut off by the end of the text is refused here, before the checks below read its
  // later bytes.
  if (length == 0 || at + length > text.size())
    return 0;
  // Each further byte must have the form 10xxxxxx: e2 82 ac passes and gives 3, while e2 41 ac
  // fails at its second byte.
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xc0) != 0x80)
      return 0;
  // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
  if ((first == 0xe0 && byte(at + 1) < 0xa0) || (first == 0xed && byte(at + 1) >= 0xa0) ||
      (first == 0xf0 && byte(at + 1) < 0x90) || (first == 0xf4 && byte(at + 1) >= 0x90))
    return 0;
  return length;
}

// One bad byte makes the whole text count as not UTF-8; an empty text counts as UTF-8. The
// position moves on by at least one byte each round, so the loop ends.
bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8Length(text, at);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

std::string jsonSymbol(const DebugSymbol& symbol) {
  // A class or section without a name becomes null here, not "class 6" as in the text report; the
  // raw flags are written as well, so nothing is lost.
  const char* size = debugSizeName(symbol.flags);
  const char* section = debugSectionName(symbol.flags);
  // The strings made inside the call live until formatText has returned, which is what makes
  // passing their c_str() valid. The value is written signed, so a four-byte value with its top
  // bit set may appear negative here though the text form shows it as unsigned hexadecimal.
  return formatText("{\"name\": %s, \"value\": %ld, \"flags\": %u, \"size\": %s, \"section\": %s, "
                    "\"long\": %s}",
                    jsonString(symbol.name).c_str(), static_cast<long>(symbol.value), symbol.flags,
                    size != nullptr ? jsonString(size).c_str() : "null",
                    section != nullptr ? jsonString(section).c_str() : "null",
                    isLong(symbol.flags) ? "true" : "false");
}

// Items of a JSON array, one to a line.
template <typename Items, typename Format>
std::string jsonArray(const Items& items, Format format) {
  // An empty array stays on one line. Otherwise the items are indented by four spaces and the
  // closing bracket by two, to fit a member of the outermost object, and the last item gets no
  // comma, which JSON forbids there.
  if (items.empty())
    return "[]";
  std::string text = "[\n";
  for (std::size_t at = 0; at < items.size(); ++at)
    text += "    " + format(items[at]) + (at + 1 < items.size() ? ",\n" : "\n");
  return text + "  ]";
}

// Reads the whole file into data; the fault, or nothing.
std::optional<std::string> readWholeFile(Host& host, const std::string& name, std::string& data) {
  // The bytes are appended to data, so the caller must pass it in empty.
  std::unique_ptr<InputFile> file = host.openRead(name);
  if (file == nullptr)
    return formatText("can't open %s.", name.c_str());
  char buffer[65536];
  while (std::size_t got = file->read(buffer, sizeof buffer)) {
    // Tested before the append, so data never grows past the limit; a file of exactly that size is
    // still accepted.
    if (data.size() + got > largestFile)
      return formatText("%s is too large to be a debug information file.", name.c_str());
    data.append(buffer, got);
  }
  return std::nullopt;
}

// Decodes the file and checks its header checksum; the fault, or nothing.
std::optional<std::string> decodeFile(const std::string& name, const std::string& data,
                                      DebugInfo& info) {
  std::string error;
  // A layout that can't be decoded and a wrong checksum are separate faults: the first leaves an
  // explanation in error, the second only clears checksumValid in a DebugInfo that was otherwise
  // read.
  if (!readDebugInfo(data, info, error))
    return formatText("%s is damaged or truncated: %s.", name.c_str(), error.c_str());
  if (!info.checksumValid) {
    // Computed again only to show both numbers in the message. The last two bytes of the header
    // are left out of the sum.
    std::uint16_t computed =
        headerChecksum(std::string_view(data).substr(0, info.headerLength - 2));
    return formatText("%s is damaged: its header checksum is %04x, but the header's bytes "
                      "give %04x.",
                      name.c_str(), info.checksum, computed);
  }
  return std::nullopt;
}

// The format must hold exactly one %s, which receives argument. Returns the exit code, so callers
// can return the call itself.
int usageError(Host& host, const char* format, const std::string& argument) {
  printErr(host, format, argument.c_str());
  printErr(host, "%s", usageText);
  return 1;
}

} // namespace

// Returns nullptr for an unknown tag, and each caller picks its own substitute: "unknown" in the
// text report, null in JSON.
const char* debugProcessorName(std::uint32_t tag) {
  if (tag == tag6800)
    return "6800/6802";
  if (tag == tag6801)
    return "6801/6803";
  if (tag == tag6301)
    return "6301/6303";
  return nullptr;
}

// The mask allows 0 to 7 but the table is shorter, so the bound check is needed; nullptr means the
// class has no name.
const char* debugSizeName(std::uint8_t flags) {
  std::size_t size = flags & 7;
  return size < std::size(sizeNames) ? sizeNames[size] : nullptr;
}

// Returns nullptr both for a number past the table and for the gap inside it, so callers need a
// single test.
const char* debugSectionName(std::uint8_t flags) {
  std::size_t section = (flags >> 4) & 7;
  return section < std::size(sectionNames) ? sectionNames[section] : nullptr;
}

// Reports a wrong checksum instead of refusing it, though runDebugDump never gets that far with
// one, since loadDebugInfo fails first.
std::string debugInfoText(const DebugInfo& info) {
  std::string text =
      formatText("Header:    %zu bytes, format %s, flags %04x, checksum %04x (%s)\n",
                 info.headerLength, versionText(info.version).c_str(), info.headerFlags,
                 info.checksum, info.checksumValid ? "correct" : "wrong");
  text += formatText("           %s\n           %s\n", info.description.c_str(),
                     info.copyright.c_str());
  text += "Processor: " + processorText(info.processorTag) + "\n";

  // The numbers shown are positions in info.files, the same ones that line entries refer to.
  text += "\nFiles:\n";
  for (std::size_t number = 0; number < info.files.size(); ++number)
    text += formatText("  %4zu  %s\n", number, info.files[number].c_str());

  text += "\nSymbols:\n";
  if (!info.symbols.empty())
    text += "  Name                 Value         Decimal  Flags  Size   Section   Long\n";
  for (const DebugSymbol& symbol : info.symbols)
    text += formatText("  %-20s %-10s %10ld  %02x     %-5s  %-8s  %s\n", symbol.name.c_str(),
                       valueText(symbol).c_str(), static_cast<long>(symbol.value), symbol.flags,
                       sizeText(symbol.flags).c_str(), sectionText(symbol.flags).c_str(),
                       isLong(symbol.flags) ? "yes" : "no");

  text += "\nLines:\n";
  // A missing line section is told apart from one that is present but empty, which prints the
  // heading alone.
  if (!info.hasLineSection)
    text += "  none: the file ends after the symbols (pass 1 of its assembly had errors)\n";
  for (const DebugLine& line : info.lines)
    text += formatText("  %s:%u -> $%04x\n", fileName(info, line.fileNumber).c_str(), line.line,
                       line.address);
  return text;
}

std::string debugInfoJson(const DebugInfo& info) {
  const char* processor = debugProcessorName(info.processorTag);
  std::string text = "{\n";
  text += formatText("  \"header\": {\"length\": %zu, \"version\": %s, \"flags\": %u, "
                     "\"checksum\": %u, \"description\": %s, \"copyright\": %s},\n",
                     info.headerLength, jsonString(versionText(info.version)).c_str(),
                     info.headerFlags, info.checksum, jsonString(info.description).c_str(),
                     jsonString(info.copyright).c_str());
  text += formatText("  \"processor\": {\"tag\": %lu, \"name\": %s},\n",
                     static_cast<unsigned long>(info.processorTag),
                     processor != nullptr ? jsonString(processor).c_str() : "null");
  // The order of this array matters to readers of the JSON: "file" in each line entry is an index
  // into it, counted from 0.
  text += "  \"files\": " +
          jsonArray(info.files, [](const std::string& name) { return jsonString(name); }) + ",\n";
  text += "  \"symbols\": " + jsonArray(info.symbols, jsonSymbol) + ",\n";
  // Lets a reader tell a file without a line section from one whose section is empty, as "lines"
  // is [] in both cases.
  text += formatText("  \"lineSection\": %s,\n", info.hasLineSection ? "true" : "false");
  text += "  \"lines\": " + jsonArray(info.lines, [](const DebugLine& line) {
            return formatText("{\"file\": %d, \"line\": %u, \"address\": %u}", line.fileNumber,
                              line.line, line.address);
          });
  return text + "\n}\n";
}

// The symbols in ascending order of their values (as unsigned numbers), then of their names.
static std::vector<DebugSymbol> symbolsByValue(const DebugInfo& info) {
  // Sorts a copy, so info keeps the order of the file, which the text and JSON forms show.
  std::vector<DebugSymbol> symbols = info.symbols;
  std::sort(symbols.begin(), symbols.end(), [](const DebugSymbol& a, const DebugSymbol& b) {
    // Compared unsigned, a four-byte value of ffffffff sorts last instead of before 0 as -1 would.
    auto valueA = static_cast<std::uint32_t>(a.value);
    auto valueB = static_cast<std::uint32_t>(b.value);
    return valueA != valueB ? valueA < valueB : a.name < b.name;
  });
  return symbols;
}

// The value's hexadecimal digits: four, or eight when the file stores it in four bytes.
static std::string valueDigits(const DebugSymbol& symbol, const char* format) {
  // The format must take a width as an int and then an unsigned long, as "%0*lx" does. A value of
  // 1f gives 001f, or 0000001f when it is long.
  bool wide = isLong(symbol.flags);
  return formatText(format, wide ? 8 : 4,
                    static_cast<unsigned long>(static_cast<std::uint32_t>(symbol.value) &
                                               (wide ? 0xffffffffu : 0xffffu)));
}

std::string debugSymbolTable(const DebugInfo& info) {
  std::string text;
  for (const DebugSymbol& symbol : symbolsByValue(info))
    text += symbol.name + " " + valueDigits(symbol, "%0*lx") + "\n";
  return text;
}

std::string debugNoiceCommands(const DebugInfo& info, const std::string& name) {
  // The heading names the first source file, or the debug file itself when no source files are
  // listed.
  std::string source = info.files.empty() ? name : info.files[0];
  std::string text = formatText("; NoICE symbols of %s, from %s\n", source.c_str(), name.c_str());
  // The same order and digits as debugSymbolTable, but in upper case after 0x.
  for (const DebugSymbol& symbol : symbolsByValue(info))
    text += "DEF " + symbol.name + " " + valueDigits(symbol, "0x%0*lX") + "\n";
  return text;
}

std::string jsonString(std::string_view text) {
  bool utf8 = isUtf8(text);
  std::string json = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      json += "\\\"";
      break;
    case '\\':
      json += "\\\\";
      break;
    case '\b':
      json += "\\b";
      break;
    case '\f':
      json += "\\f";
      break;
    case '\n':
      json += "\\n";
      break;
    case '\r':
      json += "\\r";
      break;
    case '\t':
      json += "\\t";
      break;
    default:
      if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !utf8))
        json += formatText("\\u%04x", byte);
      else
        json += c;
    }
  }
  return json + "\"";
}

std::optional<std::string> loadDebugInfo(Host& host, const std::string& name, DebugInfo& info) {
  std::string data;
  if (std::optional<std::string> fault = readWholeFile(host, name, data))
    return fault;
  return decodeFile(name, data, info);
}

int runDebugDump(Host& host, const std::vector<std::string>& arguments) {
  const char* form = nullptr;
  std::string name;
  for (const std::string& argument : arguments) {
    // Arguments are handled in order, so --help and --version answer at once and ignore what
    // follows them, while an error in an earlier argument has already ended the run.
    if (argument == "--help" || argument == "-h" || argument == "-?") {
      printOut(host, "%s\n%s", usageText, helpText);
      return 0;
    }
    if (argument == "--version") {
      printOut(host, "zelk-dbg (%s)\n%s\n", programTitle, copyrightText);
      return 0;
    }
    if (argument == "--json" || argument == "--symbols" || argument == "--noice") {
      // Compares the text, not the pointers, so giving the same form twice is accepted.
      if (form != nullptr && argument != form)
        return usageError(host, "zelk-dbg: %s cannot be combined with another form.\n", argument);
      // Points into arguments, which outlives its use below.
      form = argument.c_str();
      continue;
    }
    // A lone "-" is not taken as an option but as a file name.
    if (argument.size() > 1 && argument[0] == '-')
      return usageError(host, "zelk-dbg: unknown option %s.\n", argument);
    if (!name.empty())
      return usageError(host, "zelk-dbg: only one file can be given, not also %s.\n", argument);
    name = argument;
  }
  if (name.empty())
    return usageError(host, "%s", "zelk-dbg: no debug information file given.\n");

  DebugInfo info;
  if (std::optional<std::string> fault = loadDebugInfo(host, name, info)) {
    printErr(host, "zelk-dbg: %s\n", fault->c_str());
    return 2;
  }
  // A string_view can't be built from a null pointer, so no form becomes the empty text, which
  // matches none of the options and selects the text report.
  std::string_view chosen = form != nullptr ? form : "";
  std::string text = chosen == "--json"      ? debugInfoJson(info)
                     : chosen == "--symbols" ? debugSymbolTable(info)
                     : chosen == "--noice"   ? debugNoiceCommands(info, name)
                                             : debugInfoText(info);
  // Written by length and not through a format, so a percent sign in a name is output as it
  // stands.
  host.writeOut(text.data(), text.size());
  return 0;
}

} // namespace zelk
