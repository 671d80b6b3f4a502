/*
 * Turns the end state of a run into a report for people or one JSON object, and gives the phrase
 * and exit code of a stop. textReport and jsonReport read the same board, take the stop phrase
 * from stopText and append one piece after another to a string. For the profile, gather folds the
 * counts per address into entries per source line or label, and the formatters look up an entry's
 * name by its index. The profile pointer may be null, so both reports test it before they call the
 * profile helpers, which dereference it unchecked.
 */
#include "sim/report.h"

#include "debuginfo/debug_dump.h"
#include "host/host.h"

#include <algorithm>

namespace zelk {

namespace {

// These fixed words go into the JSON "reason" member, where a program can match them; the wording
// for people comes from stopText. The return after the switch serves a value that is none of the
// enumerators.
const char* reasonName(StopReason stop) {
  switch (stop) {
  case StopReason::None:
    return "none";
  case StopReason::Until:
    return "until";
  case StopReason::Wai:
    return "wai";
  case StopReason::MaxCycles:
    return "max-cycles";
  case StopReason::UndefinedOpcode:
    return "undefined-opcode";
  case StopReason::RomWrite:
    return "rom-write";
  case StopReason::Breakpoint:
    return "breakpoint";
  case StopReason::Watchpoint:
    return "watchpoint";
  case StopReason::Interrupted:
    return "interrupted";
  case StopReason::Stepped:
    return "stepped";
  }
  return "none";
}

// The cycles and instructions of one line or label.
struct ProfileEntry {
  int index; // of the line or label; -1 for code without one
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
};

// Adds up the profile by the index that indexOf gives each address; largest first.
template <typename IndexOf>
std::vector<ProfileEntry> gather(const Profile& profile, std::size_t count, IndexOf indexOf) {
  // The extra entry in front takes the addresses without a line or label: slot 0 holds index -1
  // and slot n holds index n - 1. With a count of 3 there are four slots, for -1 to 2.
  std::vector<ProfileEntry> entries(count + 1);
  for (std::size_t at = 0; at < entries.size(); ++at)
    entries[at].index = static_cast<int>(at) - 1;
  // The counter is 32 bits wide because a 16-bit one would wrap from 0xffff to 0 and the loop
  // would not end.
  for (std::uint32_t address = 0; address < 0x10000; ++address) {
    auto at = static_cast<std::uint16_t>(address);
    // indexOf must give -1 to count - 1; the slot is not checked against the size.
    ProfileEntry& entry = entries[static_cast<std::size_t>(indexOf(at) + 1)];
    entry.cycles += profile.cyclesAt(at);
    entry.instructions += profile.instructionsAt(at);
  }
  // This has to wait until the counts are complete, because slots are found by position until
  // then. Afterwards the position says nothing, so each entry carries its own index.
  std::erase_if(entries, [](const ProfileEntry& entry) { return entry.cycles == 0; });
  // The stable sort leaves entries with equal cycles in index order, so the same profile gives the
  // same table each time.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const ProfileEntry& a, const ProfileEntry& b) { return a.cycles > b.cycles; });
  return entries;
}

std::vector<ProfileEntry> byLine(const RunReport& report) {
  return gather(*report.profile, report.map.lines().size(),
                [&](std::uint16_t address) { return report.map.lineAt(address); });
}

std::vector<ProfileEntry> byLabel(const RunReport& report) {
  return gather(*report.profile, report.map.labels().size(),
                [&](std::uint16_t address) { return report.map.labelAt(address); });
}

// total is the divisor of the percentages: 250 cycles of 1000 print as 25.0%. nameOf must return a
// std::string, whose buffer lives until formatText has returned.
std::string profileTable(const std::vector<ProfileEntry>& entries, std::uint64_t total,
                         const char* heading, auto nameOf) {
  std::string text =
      formatText("\ncycles by %s:\n      cycles       %%  instructions  %s\n", heading, heading);
  for (const ProfileEntry& entry : entries)
    text += formatText(
        "%12llu  %5.1f%%  %12llu  %s\n", static_cast<unsigned long long>(entry.cycles),
        100.0 * static_cast<double>(entry.cycles) / static_cast<double>(total),
        static_cast<unsigned long long>(entry.instructions), nameOf(entry.index).c_str());
  return text;
}

std::string profileText(const RunReport& report) {
  // The sum includes addresses without a line or label, as the entries do, so the percentages of
  // each table add up to 100 apart from rounding.
  std::uint64_t total = 0;
  for (std::uint32_t address = 0; address < 0x10000; ++address)
    total += report.profile->cyclesAt(static_cast<std::uint16_t>(address));
  // Without this, gather would drop each entry for having no cycles and two bare headings would be
  // printed.
  if (total == 0)
    return "\nno cycles to profile\n";
  const SourceMap& map = report.map;
  return profileTable(byLine(report), total, "line",
                      [&](int index) {
                        // An index of -1 has no place in the map, so it gets its own text before
                        // the lookup.
                        return index < 0 ? std::string("(no source line)") : map.lineName(index);
                      }) +
         profileTable(byLabel(report), total, "label", [&](int index) {
           return index < 0 ? std::string("(no label)")
                            : map.labels()[static_cast<std::size_t>(index)].name;
         });
}

std::string dumpText(const Board& board, AddressRange range) {
  std::string text = formatText("\nmemory $%04x-$%04x:\n", range.first, range.last);
  // Rows count from range.first, not from a multiple of 16: a range from $8005 has rows at $8005,
  // $8015 and so on. The 32-bit address can pass $ffff, which ends a dump that reaches the top of
  // memory.
  for (std::uint32_t line = range.first; line <= range.last; line += 16) {
    std::string hex;
    std::string chars;
    for (std::uint32_t address = line; address < line + 16 && address <= range.last; ++address) {
      std::uint8_t byte = board.peek(static_cast<std::uint16_t>(address));
      hex += formatText(" %02x", byte);
      // Bytes outside $20 to $7e become dots, so control characters do not reach the terminal.
      chars += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.';
    }
    // Sixteen bytes of three characters fill the 48 columns. A last row of 5 bytes has 15
    // characters and is padded with 33 blanks, which keeps the text column aligned.
    text += formatText("%04lx %-48s  %s\n", static_cast<unsigned long>(line), hex.c_str(),
                       chars.c_str());
  }
  return text;
}

std::string dumpJson(const Board& board, AddressRange range) {
  // Two digits a byte with nothing between them: $01 and $ff give "01ff". Hex digits need no
  // escapes, so the string is quoted directly.
  std::string bytes;
  for (std::uint32_t address = range.first; address <= range.last; ++address)
    bytes += formatText("%02x", board.peek(static_cast<std::uint16_t>(address)));
  return formatText("{\"first\": %u, \"last\": %u, \"bytes\": \"%s\"}", range.first, range.last,
                    bytes.c_str());
}

// One profile table as a JSON array; fields gives an entry's members before its counts.
template <typename Fields>
std::string profileArray(const std::vector<ProfileEntry>& entries, Fields fields) {
  std::string text = "[";
  // The separator is written before an entry and gains its comma after the first one, so no comma
  // trails. An empty table still closes as a valid array.
  const char* separator = "\n";
  for (const ProfileEntry& entry : entries) {
    text += formatText("%s      {%s, \"cycles\": %llu, \"instructions\": %llu}", separator,
                       fields(entry.index).c_str(), static_cast<unsigned long long>(entry.cycles),
                       static_cast<unsigned long long>(entry.instructions));
    separator = ",\n";
  }
  return text + "\n    ]";
}

std::string profileJson(const RunReport& report) {
  const SourceMap& map = report.map;
  std::string lines = profileArray(byLine(report), [&](int index) {
    // The members are kept as null so that entries without a source line have the same shape as
    // the others.
    if (index < 0)
      return std::string("\"file\": null, \"line\": null");
    return formatText("\"file\": %s, \"line\": %u", jsonString(map.fileName(index)).c_str(),
                      map.lines()[static_cast<std::size_t>(index)].line);
  });
  std::string labels = profileArray(byLabel(report), [&](int index) {
    if (index < 0)
      return std::string("\"label\": null, \"address\": null");
    const CodeLabel& label = map.labels()[static_cast<std::size_t>(index)];
    return formatText("\"label\": %s, \"address\": %u", jsonString(label.name).c_str(),
                      label.address);
  });
  return "{\n    \"lines\": " + lines + ",\n    \"labels\": " + labels + "\n  }";
}

std::string romWritesJson(const Board& board) {
  std::string text = "[";
  const char* separator = "";
  for (const RomWrite& write : board.romWrites) {
    text += formatText("%s{\"address\": %u, \"pc\": %u, \"value\": %u}", separator, write.address,
                       write.pc, write.value);
    separator = ", ";
  }
  return text + "]";
}

std::string flagsJson(std::uint8_t cc) {
  // The words go out unquoted, as JSON booleans.
  auto flag = [&](std::uint8_t bit) { return (cc & bit) != 0 ? "true" : "false"; };
  return formatText("{\"h\": %s, \"i\": %s, \"n\": %s, \"z\": %s, \"v\": %s, \"c\": %s}",
                    flag(ccBit::h), flag(ccBit::i), flag(ccBit::n), flag(ccBit::z), flag(ccBit::v),
                    flag(ccBit::c));
}

} // namespace

std::string stopText(const Board& board, StopReason stop) {
  switch (stop) {
  case StopReason::None:
    return "running";
  case StopReason::Until:
    return formatText("$%04x reached (--until)", board.regs.pc);
  case StopReason::Wai:
    // Both words belong to the one reason Wai, so the JSON "reason" is "wai" for slp too.
    return formatText("%s at $%04x with nothing to wake it", board.sleeping ? "slp" : "wai",
                      board.instructionAddress);
  case StopReason::MaxCycles:
    return formatText("%llu cycles reached (--max-cycles)",
                      static_cast<unsigned long long>(board.maxCycles));
  case StopReason::UndefinedOpcode:
    // The opcode is read back from memory, so pc must still point at it and not past it.
    return formatText("undefined opcode $%02x at $%04x", board.peek(board.regs.pc), board.regs.pc);
  case StopReason::RomWrite: {
    // The run stopped at the instruction of the first refused write.
    const RomWrite& write = board.romWrites.front();
    return formatText("write of $%02x to ROM at $%04x by the instruction at $%04x (--strict)",
                      write.value, write.address, write.pc);
  }
  case StopReason::Breakpoint:
    return formatText("breakpoint at $%04x", board.regs.pc);
  case StopReason::Watchpoint:
    return formatText("watchpoint at $%04x", board.regs.pc);
  case StopReason::Interrupted:
    return formatText("stopped in the debugger at $%04x", board.regs.pc);
  case StopReason::Stepped:
    return formatText("stepped to $%04x", board.regs.pc);
  }
  return "running";
}

// There is no default case, so a compiler that checks switches can point out a new reason without
// a code here.
int stopExitCode(StopReason stop) {
  switch (stop) {
  case StopReason::None:
  case StopReason::Until:
  case StopReason::Wai:
  case StopReason::Breakpoint:
  case StopReason::Watchpoint:
  case StopReason::Interrupted:
  case StopReason::Stepped:
    return 0;
  case StopReason::MaxCycles:
    return 1;
  case StopReason::UndefinedOpcode:
  case StopReason::RomWrite:
    return 3;
  }
  return 0;
}

std::string textReport(const RunReport& report) {
  const Board& board = report.board;
  std::string text = "stop: " + stopText(board, report.stop) + "\n";
  text += formatText("pc=%04x %s\n", board.regs.pc, describeRegisters(board.regs).c_str());
  text +=
      formatText("%llu cycles, %llu instructions\n", static_cast<unsigned long long>(board.cycles),
                 static_cast<unsigned long long>(board.instructions));
  for (AddressRange range : report.dumps)
    text += dumpText(board, range);
  if (report.profile != nullptr)
    text += profileText(report);
  return text;
}

std::string jsonReport(const RunReport& report) {
  const Board& board = report.board;
  const Registers& r = board.regs;
  std::string text = "{\n";
  // cpuName is placed between the quotes unescaped, so it must not contain quotes or backslashes.
  text += formatText("  \"cpu\": \"%s\",\n", report.cpuName);
  text +=
      formatText("  \"stop\": {\"reason\": \"%s\", \"pc\": %u, \"text\": %s},\n",
                 reasonName(report.stop), r.pc, jsonString(stopText(board, report.stop)).c_str());
  // d is made from its halves: a = $12 and b = $34 give $1234, written as 4660.
  text += formatText("  \"registers\": {\"a\": %u, \"b\": %u, \"d\": %u, \"x\": %u, \"sp\": %u, "
                     "\"pc\": %u, \"cc\": %u},\n",
                     r.a, r.b, r.a << 8 | r.b, r.x, r.sp, r.pc, r.cc);
  text += "  \"flags\": " + flagsJson(r.cc) + ",\n";
  text += formatText("  \"cycles\": %llu,\n  \"instructions\": %llu,\n",
                     static_cast<unsigned long long>(board.cycles),
                     static_cast<unsigned long long>(board.instructions));
  text += "  \"output\": " + jsonString(board.io.output()) + ",\n";
  text += "  \"romWrites\": " + romWritesJson(board) + ",\n";
  text += "  \"memory\": [";
  const char* separator = "";
  for (AddressRange range : report.dumps) {
    text += separator + dumpJson(board, range);
    separator = ", ";
  }
  text += "],\n  \"profile\": ";
  // The key is present without a profile too, with null as its value.
  text += report.profile != nullptr ? profileJson(report) : "null";
  return text + "\n}\n";
}

} // namespace zelk
