/*
 * Turns typed lines into debugger actions: execute() splits a line into a command word and
 * arguments, finds the word in one table and calls the member function stored there. Commands that
 * move the program on go through run(), which resumes the debugger and hands the resulting event
 * to showStop(). Addresses, counts and expressions are parsed by the debugger, and the helpers
 * around it report a fault and return nothing, so a command that gets nothing back just returns.
 * State kept between commands includes the cached source files, the place where list goes on, and
 * the text that an empty line repeats.
 */
#include "sim/debug_console.h"

#include "host/host.h"
#include "isa/decode.h"
#include "isa/instruction_set.h"
#include "sim/report.h"
#include "sim/trace.h"

#include <algorithm>
#include <cctype>

namespace zelk {

namespace {

// The help text of the history command states this number too, so the two must change together.
constexpr std::size_t defaultHistory = 10;
constexpr unsigned listLines = 10;

std::string trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text must leave here, because the length below is computed from a last non-blank
  // character that has to exist.
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Splits "word rest" into the word and the rest, both trimmed.
std::pair<std::string, std::string> firstWord(const std::string& text) {
  std::string trimmed = trim(text);
  // A text that begins with a slash gives an empty word, which execute() reports as an undefined
  // command.
  std::size_t end = trimmed.find_first_of(" \t/");
  if (end == std::string::npos)
    return {trimmed, {}};
  // "x/8", "p/x": the format belongs to the arguments.
  if (trimmed[end] == '/')
    return {trimmed.substr(0, end), trimmed.substr(end)};
  return {trimmed.substr(0, end), trim(trimmed.substr(end))};
}

} // namespace

// One row per command: full name, short name or nullptr, member function, and help text. Rows may
// share a function, as backtrace and where do. help() prints the rows in this order. A new name
// can make a shortened form ambiguous that was unique before, since execute() accepts unique
// beginnings of the full names.
const DebugConsole::Command DebugConsole::commands[] = {
    // clang-format off
    {"advance",     nullptr, &DebugConsole::advance,         "advance LOCATION: run to LOCATION or the end of the routine"},
    {"awatch",      nullptr, &DebugConsole::awatch,          "awatch ADDR[-LAST]: stop after a read or write there"},
    {"backtrace",   "bt",    &DebugConsole::backtrace,       "backtrace: the routines called, from the return addresses on the stack"},
    {"break",       "b",     &DebugConsole::breakCommand,    "break [LOCATION] [if CONDITION]: stop at an address, label or FILE:LINE"},
    {"condition",   nullptr, &DebugConsole::condition,       "condition N [CONDITION]: stop at breakpoint N only when CONDITION holds"},
    {"continue",    "c",     &DebugConsole::continueCommand, "continue [N]: run on (passing the breakpoint here N-1 more times)"},
    {"delete",      "d",     &DebugConsole::deleteCommand,   "delete [N...]: delete breakpoints and watchpoints (all without N)"},
    {"disable",     nullptr, &DebugConsole::disable,         "disable [N...]: disable breakpoints"},
    {"disassemble", "disas", &DebugConsole::disassemble,     "disassemble [ADDR]: the instructions around the PC (or ADDR)"},
    {"enable",      nullptr, &DebugConsole::enable,          "enable [N...]: enable breakpoints"},
    {"finish",      "fin",   &DebugConsole::finish,          "finish: run until the current routine returns (rts or rti)"},
    {"help",        "h",     &DebugConsole::help,            "help: this list"},
    {"history",     nullptr, &DebugConsole::history,         "history [N]: the last N instructions run (10)"},
    {"ignore",      nullptr, &DebugConsole::ignore,          "ignore N COUNT: pass over breakpoint N COUNT times"},
    {"info",        "i",     &DebugConsole::info,            "info breakpoints|watchpoints|registers|line|frame"},
    {"list",        "l",     &DebugConsole::list,            "list [LOCATION]: source lines around the PC (or LOCATION)"},
    {"next",        "n",     &DebugConsole::next,            "next [N]: the next source line, over calls (jsr, bsr, swi)"},
    {"nexti",       "ni",    &DebugConsole::nexti,           "nexti [N]: the next instruction, over calls"},
    {"print",       "p",     &DebugConsole::print,           "print[/x] EXPR: a value (registers, cc.FLAG, *ADDR byte, **ADDR word, labels)"},
    {"quit",        "q",     &DebugConsole::quit,            "quit: end the run and show the report"},
    {"registers",   nullptr, &DebugConsole::registers,       "registers: the registers and flags"},
    {"rwatch",      nullptr, &DebugConsole::rwatch,          "rwatch ADDR[-LAST]: stop after a read there"},
    {"set",         nullptr, &DebugConsole::set,             "set [var] REG|cc.FLAG|*ADDR|**ADDR = EXPR: change a register, flag or memory"},
    {"step",        "s",     &DebugConsole::step,            "step [N]: the next source line, into calls"},
    {"stepi",       "si",    &DebugConsole::stepi,           "stepi [N]: one instruction"},
    {"tbreak",      nullptr, &DebugConsole::tbreak,          "tbreak LOCATION [if CONDITION]: a breakpoint deleted when it stops"},
    {"until",       "u",     &DebugConsole::until,           "until [LOCATION]: the next line past this one (or LOCATION), or the routine's end"},
    {"watch",       nullptr, &DebugConsole::watch,           "watch ADDR[-LAST]: stop after a write there"},
    {"where",       nullptr, &DebugConsole::backtrace,       "where: as backtrace"},
    {"x",           nullptr, &DebugConsole::examine,         "x[/N[i]] ADDR: N bytes of memory (16), or N instructions with /Ni"},
    // clang-format on
};

DebugConsole::DebugConsole(Debugger& debugger, Host& host, std::string sourceDirectory,
                           std::function<void(const std::string&)> write)
    : debugger_(debugger), host_(host), sourceDirectory_(std::move(sourceDirectory)),
      write_(std::move(write)) {}

// Runs one line. The result is false once quit() has set quit_, while an unknown or ambiguous word
// gives true. An exact full or short name wins over a beginning, so "s" is step although set and
// stepi begin with it too.
bool DebugConsole::execute(const std::string& line) {
  std::string text = trim(line);
  // An empty line takes the text the last command left in repeat_. When that is empty as well,
  // nothing is run.
  if (text.empty())
    text = repeat_;
  if (text.empty())
    return !quit_;
  auto [name, arguments] = firstWord(text);
  // Cleared before the command runs and filled again below only for commands that repeat. An empty
  // line after break or an undefined command therefore does nothing.
  repeat_.clear();
  const Command* found = nullptr;
  for (const Command& command : commands)
    if (name == command.name || (command.shortName != nullptr && name == command.shortName))
      found = &command;
  // A unique beginning of a name will do, as "disp" for "disassemble".
  if (found == nullptr && !name.empty()) {
    // Only full names are compared here; short names must match exactly. "dis" begins both disable
    // and disassemble and is refused, while "unt" begins only until and runs it.
    int matches = 0;
    for (const Command& command : commands)
      if (std::string(command.name).rfind(name, 0) == 0) {
        found = &command;
        ++matches;
      }
    // With several matches found points to the last of them, so this test has to come before the
    // call below.
    if (matches > 1) {
      say("Ambiguous command \"" + name + "\".\n");
      return true;
    }
  }
  if (found == nullptr) {
    say("Undefined command: \"" + name + "\".  Try \"help\".\n");
    return true;
  }
  (this->*found->run)(arguments);
  std::string movesOn[] = {"step", "stepi", "next", "nexti", "list", "x"};
  if (std::find(std::begin(movesOn), std::end(movesOn), found->name) != std::end(movesOn))
    repeat_ =
        found->name == std::string("list") || found->name == std::string("x") ? found->name : text;
  return !quit_;
}

// --- Where the program is ------------------------------------------------------------------

std::string DebugConsole::sourcePath(const std::string& file) {
  // The name as given is tried first, and the source directory only when that fails. An absolute
  // or empty name is never joined to the directory. When neither place has the file the name comes
  // back unchanged, and the caller's own attempt to open it fails.
  if (host_.openRead(file) != nullptr || sourceDirectory_.empty() || file.empty() || file[0] == '/')
    return file;
  std::string inDirectory = sourceDirectory_ + "/" + file;
  return host_.openRead(inDirectory) != nullptr ? inDirectory : file;
}

// Returns one line of a source file, counted from 1, or nothing when the file has no such line.
// The file is read whole at the first request and kept under the name the debug information gives,
// not the path it was found at. A file that cannot be opened is kept as an empty list, so it is
// not tried again for each line.
std::optional<std::string> DebugConsole::sourceLine(const std::string& file, unsigned line) {
  auto found = sources_.find(file);
  if (found == sources_.end()) {
    std::vector<std::string> lines;
    if (std::unique_ptr<InputFile> input = host_.openRead(sourcePath(file))) {
      std::string text;
      char buffer[4096];
      for (std::size_t got; (got = input->read(buffer, sizeof buffer)) != 0;)
        text.append(buffer, got);
      std::size_t start = 0;
      // A line break at the end of the file adds no empty line: "a\nb\n" gives two lines, while
      // "a\n\nb" gives three. A last line without a break still counts.
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
          end = text.size();
        std::string one = text.substr(start, end - start);
        // Files with CR LF line ends would otherwise print a carriage return after each line.
        if (!one.empty() && one.back() == '\r')
          one.pop_back();
        lines.push_back(one);
        start = end + 1;
      }
    }
    found = sources_.emplace(file, std::move(lines)).first;
  }
  if (line == 0 || line > found->second.size())
    return std::nullopt;
  return found->second[line - 1];
}

// Prints the address with its label, then the source line, or the disassembled instruction when
// the address has no source line. As a side effect it moves the place where list begins to the
// lines around this address.
void DebugConsole::showLocation(std::uint16_t address) {
  std::string label = debugger_.labelName(address);
  std::string where = formatText("$%04x", address);
  if (!label.empty())
    where += " in " + label;
  int line = debugger_.map().lineAt(address);
  // Without a source line listFile_ and listNext_ keep their values, so list still shows the place
  // of an earlier stop.
  if (line < 0) {
    say(where + "\n" + disassemblyLine(address, true, nullptr));
    return;
  }
  // lineAt() gives an index into lines(), not a line number in the file; that number is
  // record.line.
  const DebugLine& record = debugger_.map().lines()[static_cast<std::size_t>(line)];
  std::string file = debugger_.map().fileName(line);
  say(where + " (" + debugger_.map().lineName(line) + ")\n");
  if (std::optional<std::string> text = sourceLine(file, record.line))
    say(formatText("%u\t%s\n", record.line, text->c_str()));
  listFile_ = file;
  listNext_ = record.line > listLines / 2 ? record.line - listLines / 2 : 1;
}

// Says why the program stopped and then, whatever the reason, where it is.
void DebugConsole::showStop(const StopEvent& event) {
  Board& board = debugger_.board();
  switch (event.reason) {
  case StopReason::Breakpoint:
    // There is no line break at the end because showLocation() continues the same line with the
    // address.
    say(formatText("\nBreakpoint %d, ", event.breakpoint));
    break;
  case StopReason::Watchpoint:
    // The details of the access are optional in the event. Without them only the location is
    // shown.
    if (event.access) {
      const WatchHit& hit = *event.access;
      if (hit.write)
        say(formatText("\nWatchpoint %d: $%04x written by the instruction at $%04x\nOld value = "
                       "$%02x\nNew value = $%02x\n",
                       event.watchpoint, hit.address, hit.pc, hit.oldValue, hit.value));
      else
        say(formatText("\nWatchpoint %d: $%04x read by the instruction at $%04x\nValue = $%02x\n",
                       event.watchpoint, hit.address, hit.pc, hit.value));
    }
    break;
  case StopReason::Interrupted:
    say("\nProgram stopped.\n");
    break;
  case StopReason::None:
  // A finished step is what the user asked for, so it gets no message and only the new location is
  // printed.
  case StopReason::Stepped:
    break;
  case StopReason::Until:
  case StopReason::Wai:
  case StopReason::MaxCycles:
  case StopReason::UndefinedOpcode:
  case StopReason::RomWrite:
    say("\nThe program has stopped: " + stopText(board, event.reason) + ".\n");
    break;
  }
  showLocation(board.regs.pc);
}

// Formats one instruction: the address, its bytes, the text, the label of its operand and the
// source position. When length is given it receives the instruction's size, which callers add to
// the address to walk through the code; nullptr means the size is not wanted.
std::string DebugConsole::disassemblyLine(std::uint16_t address, bool current,
                                          std::uint8_t* length) const {
  const Board& board = debugger_.board();
  // The array must hold the longest instruction, as the hex loop below reads code.length bytes
  // from it.
  std::uint8_t bytes[3];
  for (int at = 0; at < 3; ++at)
    bytes[at] = board.peek(static_cast<std::uint16_t>(address + at));
  // The namespace is spelled out because the member function disassemble() would otherwise hide
  // the free function.
  Disassembly code = zelk::disassemble(board.processor, bytes, address);
  std::string hex;
  for (int at = 0; at < code.length; ++at)
    hex += formatText(at == 0 ? "%02x" : " %02x", bytes[at]);
  // An operand that is a code label's address is named.
  DecodedInstruction decoded = decodeInstruction(board.processor, bytes, address);
  std::string target;
  if (decoded.form != nullptr &&
      (decoded.form->mode == AddressMode::Extended || decoded.form->mode == AddressMode::Relative ||
       decoded.form->mode == AddressMode::Direct)) {
    std::string name = debugger_.labelName(decoded.operand);
    // A plus sign in the name marks an address that lies past a label, which is not shown as a
    // target.
    if (!name.empty() && name.find('+') == std::string::npos)
      target = " <" + name + ">";
  }
  if (length != nullptr)
    *length = code.length;
  std::string line = formatText("%s%04x  %-8s  %s%s", current ? "=> " : "   ", address, hex.c_str(),
                                code.text.c_str(), target.c_str());
  std::string source = debugger_.lineName(address);
  if (!source.empty()) {
    // Pads short lines to column 44 so that source positions line up. The maximum keeps resize()
    // from cutting a longer line.
    line.resize(std::max<std::size_t>(line.size(), 44), ' ');
    line += "  " + source;
  }
  return line + "\n";
}

// --- Running -------------------------------------------------------------------------------

void DebugConsole::run(Resume how, std::optional<std::uint16_t> target, unsigned count) {
  // The common path of every command that resumes the program. After a final stop nothing is
  // resumed, and the user is told why.
  if (debugger_.lastStop().final) {
    say("The program has stopped: " + stopText(debugger_.board(), debugger_.lastStop().reason) +
        "; it cannot go on.\n");
    return;
  }
  StopEvent event;
  // The whole series of resumes is one callable, so that a wrapper, when set, surrounds all of
  // them once and not each step. The wrapper has to return the event, since that is what is shown.
  auto resume = [&]() {
    for (unsigned done = 0; done < count; ++done) {
      event = debugger_.resume(how, target);
      // Only a completed step lets the series go on. With "step 5" and a breakpoint reached in the
      // second step, the remaining three are dropped and the breakpoint is what showStop()
      // reports.
      if (event.reason != StopReason::Stepped)
        break;
    }
    return event;
  };
  event = runWrapper_ ? runWrapper_(resume) : resume();
  showStop(event);
}

// Reads a repeat count, which may be any expression the debugger evaluates; no text means 1.
// Nothing is returned for a fault or a value below 1, and the message has then been printed, so
// callers just return. run() relies on the count being at least 1 to get an event at all.
std::optional<unsigned> DebugConsole::countOf(Arguments text) {
  if (text.empty())
    return 1;
  std::string fault;
  std::optional<std::int32_t> value = debugger_.evaluate(text, fault);
  if (!value || *value < 1) {
    say(value ? "The count must be at least 1.\n" : fault + ".\n");
    return std::nullopt;
  }
  return static_cast<unsigned>(*value);
}

// Resolves an address, label or source position. On a fault the message has already been printed,
// so callers return without another one.
std::optional<std::uint16_t> DebugConsole::location(Arguments text) {
  std::string fault;
  std::optional<std::uint16_t> address = debugger_.resolve(text, fault);
  if (!address)
    say(fault + ".\n");
  return address;
}

void DebugConsole::continueCommand(Arguments arguments) {
  std::optional<unsigned> count = countOf(arguments);
  if (!count)
    return;
  // The count works through the ignore count of the breakpoint stopped at, so after any other kind
  // of stop it has no effect. "continue 3" sets ignore to 2 and then resumes just once. The
  // pointer is tested because the breakpoint may have been deleted since the stop.
  if (*count > 1 && debugger_.lastStop().reason == StopReason::Breakpoint)
    if (Breakpoint* point = debugger_.breakpoint(debugger_.lastStop().breakpoint)) {
      point->ignore = *count - 1;
      say(formatText("Will ignore next %u crossings of breakpoint %d.  Continuing.\n", *count - 1,
                     point->number));
    }
  run(Resume::Continue, std::nullopt, 1);
}

void DebugConsole::step(Arguments arguments) {
  if (std::optional<unsigned> count = countOf(arguments))
    run(Resume::Line, std::nullopt, *count);
}

void DebugConsole::stepi(Arguments arguments) {
  if (std::optional<unsigned> count = countOf(arguments))
    run(Resume::Instruction, std::nullopt, *count);
}

void DebugConsole::next(Arguments arguments) {
  if (std::optional<unsigned> count = countOf(arguments))
    run(Resume::Over, std::nullopt, *count);
}

void DebugConsole::nexti(Arguments arguments) {
  if (std::optional<unsigned> count = countOf(arguments))
    run(Resume::OverInstruction, std::nullopt, *count);
}

void DebugConsole::finish(Arguments) {
  std::string label = debugger_.labelName(debugger_.board().regs.pc);
  // Printed before the resume, while the PC is still inside the routine that is to be left.
  say("Run till exit from $" + formatText("%04x", debugger_.board().regs.pc) +
      (label.empty() ? "" : " in " + label) + "\n");
  run(Resume::Finish, std::nullopt, 1);
}

void DebugConsole::until(Arguments arguments) {
  // Without a location the debugger gets no target. With one, the same way of resuming also
  // carries the address.
  if (arguments.empty()) {
    run(Resume::Until, std::nullopt, 1);
    return;
  }
  if (std::optional<std::uint16_t> address = location(arguments))
    run(Resume::Until, address, 1);
}

void DebugConsole::advance(Arguments arguments) {
  // Refused here because until() would take empty arguments as a request for the next line.
  if (arguments.empty()) {
    say("advance needs a location.\n");
    return;
  }
  until(arguments);
}

// --- Breakpoints and watchpoints -----------------------------------------------------------

void DebugConsole::addBreak(Arguments arguments, bool temporary) {
  // Sets a breakpoint from "LOCATION if CONDITION", where both parts may be missing. Nothing is
  // added unless the location resolves and the condition can be evaluated.
  std::string where = arguments;
  std::string condition;
  // The added blanks let "if" be found as the first or last word too. The one in front also makes
  // ifAt the position of the "i" in where itself: for "loop if a==1" it is 5, so the condition
  // starts at 8 and the location is the first 5 characters.
  std::size_t ifAt = (" " + where + " ").find(" if ");
  if (ifAt != std::string::npos) {
    // For "loop if" the condition would start at 8 in a text of 7 characters, where substr()
    // throws; the minimum gives an empty condition instead.
    condition = trim(where.substr(std::min(where.size(), ifAt + 3)));
    where = trim(where.substr(0, ifAt));
  }
  std::optional<std::uint16_t> address =
      where.empty() ? std::optional<std::uint16_t>(debugger_.board().regs.pc) : location(where);
  if (!address)
    return;
  std::string fault;
  // Evaluated only to find faults early. The value is not looked at, so a condition that is false
  // now is accepted.
  if (!condition.empty() && !debugger_.evaluate(condition, fault)) {
    say(fault + ".\n");
    return;
  }
  int number = debugger_.addBreakpoint(*address, where, condition, temporary);
  std::string line = debugger_.lineName(*address);
  say(formatText("%s %d at $%04x", temporary ? "Temporary breakpoint" : "Breakpoint", number,
                 *address) +
      (line.empty() ? "" : ": " + line) + "\n");
}

void DebugConsole::breakCommand(Arguments arguments) { addBreak(arguments, false); }
void DebugConsole::tbreak(Arguments arguments) { addBreak(arguments, true); }

void DebugConsole::forNumbers(Arguments arguments, const std::function<void(int)>& each) {
  std::string rest = arguments;
  while (!rest.empty()) {
    auto [word, after] = firstWord(rest);
    rest = after;
    char* end = nullptr;
    long number = std::strtol(word.c_str(), &end, 10);
    // The whole word has to be a number, so "3a" is refused, and the upper limit keeps the cast to
    // int in range. A word that is refused is reported and the next ones are still handled:
    // "delete 2 foo 3" deletes 2 and 3.
    if (end == nullptr || *end != 0 || number <= 0 || number > 1'000'000) {
      say("Not a breakpoint number: " + word + ".\n");
      continue;
    }
    each(static_cast<int>(number));
  }
}

void DebugConsole::deleteCommand(Arguments arguments) {
  if (arguments.empty()) {
    // Takes the first entry each time instead of iterating, because each deletion changes the
    // list.
    while (!debugger_.breakpoints().empty())
      debugger_.deleteBreakpoint(debugger_.breakpoints().front().number);
    while (!debugger_.watchpoints().empty())
      debugger_.deleteWatchpoint(debugger_.watchpoints().front().number);
    return;
  }
  forNumbers(arguments, [this](int number) {
    // The number is tried as a breakpoint first and then as a watchpoint; the message comes only
    // when neither deletion succeeds.
    if (!debugger_.deleteBreakpoint(number) && !debugger_.deleteWatchpoint(number))
      say(formatText("No breakpoint number %d.\n", number));
  });
}

void DebugConsole::enable(Arguments arguments) {
  // Without arguments this loop changes every breakpoint and forNumbers() has nothing to do; with
  // arguments it is the other way round. The list gives constant references, so the breakpoint is
  // looked up again by number to change it.
  for (const Breakpoint& point : debugger_.breakpoints())
    if (arguments.empty())
      debugger_.breakpoint(point.number)->enabled = true;
  forNumbers(arguments, [this](int number) {
    if (Breakpoint* point = debugger_.breakpoint(number))
      point->enabled = true;
    else
      say(formatText("No breakpoint number %d.\n", number));
  });
  // The flags were written directly through pointers, so the debugger is told once, after the last
  // change.
  debugger_.syncBreakpoints();
}

void DebugConsole::disable(Arguments arguments) {
  for (const Breakpoint& point : debugger_.breakpoints())
    if (arguments.empty())
      debugger_.breakpoint(point.number)->enabled = false;
  forNumbers(arguments, [this](int number) {
    if (Breakpoint* point = debugger_.breakpoint(number))
      point->enabled = false;
    else
      say(formatText("No breakpoint number %d.\n", number));
  });
  // As in enable(), the debugger is told after all flags have been changed.
  debugger_.syncBreakpoints();
}

void DebugConsole::condition(Arguments arguments) {
  auto [word, expression] = firstWord(arguments);
  Breakpoint* point = debugger_.breakpoint(std::atoi(word.c_str()));
  if (point == nullptr) {
    say("No breakpoint number " + word + ".\n");
    return;
  }
  std::string fault;
  // An empty expression is allowed and removes the condition. A faulty one returns here and leaves
  // the old condition in place.
  if (!expression.empty() && !debugger_.evaluate(expression, fault)) {
    say(fault + ".\n");
    return;
  }
  point->condition = expression;
  if (expression.empty())
    say(formatText("Breakpoint %d now unconditional.\n", point->number));
}

void DebugConsole::ignore(Arguments arguments) {
  auto [word, count] = firstWord(arguments);
  Breakpoint* point = debugger_.breakpoint(std::atoi(word.c_str()));
  std::string fault;
  std::optional<std::int32_t> times = debugger_.evaluate(count, fault);
  if (point == nullptr || !times || *times < 0) {
    say("ignore needs a breakpoint number and a count.\n");
    return;
  }
  // Replaces the count that an earlier ignore or "continue N" left, and does not add to it. A
  // count of 0 makes the breakpoint stop again at once.
  point->ignore = static_cast<std::uint32_t>(*times);
  say(formatText("Will ignore next %u crossings of breakpoint %d.\n", point->ignore,
                 point->number));
}

void DebugConsole::addWatch(Arguments arguments, std::uint8_t flags, const char* kind) {
  // The search starts at the second character, so a leading minus sign does not split the text.
  // "$0200-$020f" splits at position 5. Any later dash is taken as the range sign, so neither
  // address can be written as a subtraction.
  std::size_t dash = arguments.find('-', 1);
  std::optional<std::uint16_t> first =
      location(dash == std::string::npos ? arguments : trim(arguments.substr(0, dash)));
  if (!first)
    return;
  // A single address is a range whose ends are equal. Both ends belong to the range.
  std::optional<std::uint16_t> last =
      dash == std::string::npos ? first : location(trim(arguments.substr(dash + 1)));
  if (!last)
    return;
  if (*last < *first) {
    say("The range ends before it begins.\n");
    return;
  }
  int number = debugger_.addWatchpoint(*first, *last, flags);
  say(formatText("%s %d: $%04x", kind, number, *first) +
      (*last != *first ? formatText("-$%04x", *last) : std::string()) + "\n");
}

void DebugConsole::watch(Arguments arguments) {
  addWatch(arguments, watchFlag::write, "Hardware watchpoint");
}
void DebugConsole::rwatch(Arguments arguments) {
  addWatch(arguments, watchFlag::read, "Hardware read watchpoint");
}
void DebugConsole::awatch(Arguments arguments) {
  addWatch(arguments, watchFlag::read | watchFlag::write,
           "Hardware access (read/write) watchpoint");
}

void DebugConsole::showBreakpoints() {
  if (debugger_.breakpoints().empty() && debugger_.watchpoints().empty()) {
    say("No breakpoints or watchpoints.\n");
    return;
  }
  say("Num  Type        Enb  Address  What\n");
  for (const Breakpoint& point : debugger_.breakpoints()) {
    std::string line = debugger_.lineName(point.address);
    // Where no source line is known, the location is shown as the user typed it.
    say(formatText("%-4d %-11s %-4s $%04x    %s\n", point.number,
                   point.temporary ? "tbreakpoint" : "breakpoint", point.enabled ? "y" : "n",
                   point.address, (line.empty() ? point.location : line).c_str()));
    if (!point.condition.empty())
      say("        stop only if " + point.condition + "\n");
    if (point.hits != 0)
      say(formatText("        breakpoint already hit %u time%s\n", point.hits,
                     point.hits == 1 ? "" : "s"));
    if (point.ignore != 0)
      say(formatText("        will ignore next %u crossings\n", point.ignore));
  }
  for (const Watchpoint& point : debugger_.watchpoints()) {
    // Either flag alone has its own name; both together fall through to the last one.
    const char* type = point.flags == watchFlag::write  ? "watchpoint"
                       : point.flags == watchFlag::read ? "rwatchpoint"
                                                        : "awatchpoint";
    // The "y" is fixed because enable and disable change breakpoints only.
    say(formatText("%-4d %-11s y    $%04x    $%04x-$%04x\n", point.number, type, point.first,
                   point.first, point.last));
  }
}

// --- Looking -------------------------------------------------------------------------------

void DebugConsole::help(Arguments) {
  for (const Command& command : commands)
    say(formatText("  %-12s %-6s %s\n", command.name,
                   command.shortName != nullptr ? command.shortName : "", command.help));
  say("Numbers: $e000, 0xe000, %101, @17, 42. A location is an address or label (break *ADDR\n"
      "always an address), FILE:LINE or LINE. An empty line repeats step, next, list or x.\n");
}

void DebugConsole::info(Arguments arguments) {
  auto [word, rest] = firstWord(arguments);
  // A plain string, because a lambda in C++17 cannot capture the structured binding word.
  const std::string what = word;
  // True when what is a beginning of name and has at least the given number of characters. "b" is
  // enough for breakpoints, but "w" is too short for watchpoints and ends in the list of choices,
  // as empty arguments do.
  auto is = [&](const char* name, std::size_t shortest) {
    return what.size() >= shortest && std::string(name).rfind(what, 0) == 0;
  };
  if (is("breakpoints", 1) || is("watchpoints", 3)) {
    showBreakpoints();
  } else if (is("registers", 1) || what == "all-registers") {
    registers(rest);
  } else if (is("line", 2) || is("frame", 1) || is("program", 1)) {
    Board& board = debugger_.board();
    // This also moves list back to the lines around the PC.
    showLocation(board.regs.pc);
    say(formatText("%llu cycles, %llu instructions\n",
                   static_cast<unsigned long long>(board.cycles),
                   static_cast<unsigned long long>(board.instructions)));
  } else {
    say("info breakpoints, info watchpoints, info registers, info line or info frame.\n");
  }
}

void DebugConsole::registers(Arguments) {
  const Board& board = debugger_.board();
  say(describeRegisters(board.regs) + formatText(" pc=%04x  cycles=%llu\n", board.regs.pc,
                                                 static_cast<unsigned long long>(board.cycles)));
}

void DebugConsole::print(Arguments arguments) {
  // For "p/x a" firstWord() leaves the slash with the arguments, so "p/x a" and "p /x a" both
  // arrive here as "/x a".
  bool hex = arguments.rfind("/x", 0) == 0;
  std::string expression = trim(hex ? arguments.substr(2) : arguments);
  std::string fault;
  std::optional<std::int32_t> value = debugger_.evaluate(expression, fault);
  if (!value) {
    say(fault + ".\n");
    return;
  }
  // Counted only after a successful evaluation, so a fault leaves no gap in the numbers.
  ++printCount_;
  if (hex)
    say(formatText("$%d = $%x\n", printCount_, static_cast<unsigned>(*value)));
  else
    say(formatText("$%d = %d ($%x)\n", printCount_, *value, static_cast<unsigned>(*value)));
}

void DebugConsole::set(Arguments arguments) {
  std::string text = arguments;
  if (text.rfind("var ", 0) == 0 || text.rfind("variable ", 0) == 0)
    text = firstWord(text).second;
  // The first equals sign separates target and value, so the value may itself contain a
  // comparison: "a=b==1" assigns the result of "b==1". A comparison in place of an assignment, as
  // "a==1", is refused, and so is a missing value.
  std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals + 1 >= text.size() || text[equals + 1] == '=') {
    say("set needs TARGET = VALUE.\n");
    return;
  }
  std::string fault;
  // The value is evaluated before anything is assigned, so a fault in it changes nothing.
  std::optional<std::int32_t> value = debugger_.evaluate(trim(text.substr(equals + 1)), fault);
  if (!value) {
    say(fault + ".\n");
    return;
  }
  // assign() returns a reason only when it refuses the target or value.
  if (std::optional<std::string> refused = debugger_.assign(trim(text.substr(0, equals)), *value))
    say(*refused + ".\n");
}

void DebugConsole::examine(Arguments arguments) {
  std::string text = arguments;
  unsigned count = 16;
  bool instructions = false;
  // The format ends at the first blank: "/8i" means 8 instructions, "/i" one instruction and "/8"
  // 8 bytes. Without a format 16 bytes are shown.
  if (text.rfind("/", 0) == 0) {
    std::size_t end = text.find_first_of(" \t");
    std::string format = text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    instructions = format.find('i') != std::string::npos;
    // The letter x stands in for an empty format, so that the digit test fails without reading
    // format[0]. The count is limited to 4096.
    if (std::isdigit(static_cast<unsigned char>(format.empty() ? 'x' : format[0])))
      count = static_cast<unsigned>(std::min(4096L, std::strtol(format.c_str(), nullptr, 10)));
    else if (instructions)
      count = 1;
    text = end == std::string::npos ? std::string() : trim(text.substr(end));
  }
  std::optional<std::uint16_t> address;
  if (text.empty())
    address = listNext_ != 0 && repeat_ == "x"
                  ? std::optional<std::uint16_t>(listNext_)
                  : std::optional<std::uint16_t>(debugger_.board().regs.pc);
  else
    address = location(text);
  if (!address)
    return;
  std::uint16_t at = *address;
  if (instructions) {
    for (unsigned done = 0; done < count; ++done) {
      std::uint8_t length = 1;
      say(disassemblyLine(at, at == debugger_.board().regs.pc, &length));
      // The cast lets the walk go on at $0000 after $ffff.
      at = static_cast<std::uint16_t>(at + length);
    }
  } else {
    for (unsigned done = 0; done < count; done += 16) {
      std::string hex;
      std::string ascii;
      // The last row may be short: 20 bytes give one row of 16 and one of 4.
      for (unsigned column = 0; column < 16 && done + column < count; ++column) {
        std::uint8_t byte = debugger_.board().peek(static_cast<std::uint16_t>(at + column));
        hex += formatText(" %02x", byte);
        ascii += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.';
      }
      // Each byte takes three characters, so a full row fills the 48 columns and a short one is
      // padded, which keeps the text column in line.
      say(formatText("%04x:%-48s  %s\n", at, hex.c_str(), ascii.c_str()));
      at = static_cast<std::uint16_t>(at + 16);
    }
  }
  listNext_ = at;
}

void DebugConsole::disassemble(Arguments arguments) {
  std::uint16_t pc = debugger_.board().regs.pc;
  std::optional<std::uint16_t> center = arguments.empty() ? std::optional(pc) : location(arguments);
  if (!center)
    return;
  // Instructions are found forward from a known start: a few source lines back, else the
  // routine's label when it is near, else the centre itself.
  const SourceMap& map = debugger_.map();
  std::uint16_t start = *center;
  // Starts five line records before the one that holds the centre, or at the first record when
  // there are fewer.
  if (int line = map.lineAt(*center); line >= 0)
    start = map.lines()[static_cast<std::size_t>(std::max(0, line - 5))].address;
  else if (int label = map.labelAt(*center);
           label >= 0 && *center - map.labels()[static_cast<std::size_t>(label)].address < 16)
    start = map.labels()[static_cast<std::size_t>(label)].address;
  // A start after the centre or more than 32 bytes before it is dropped, which also keeps the walk
  // below short. With the centre at $e020, a start at $dff0 is 48 bytes back and is replaced by
  // $e020.
  if (start > *center || *center - start > 32)
    start = *center;
  // When the walk from the start steps over the centre, it starts at the centre.
  std::uint16_t at = start;
  // Checks that whole instructions lead from the start to the centre. With a start at $e000, a
  // centre at $e005 and two instructions of 3 bytes, the walk goes to $e003 and $e006, misses the
  // centre, and the output begins at $e005.
  while (at < *center) {
    std::uint8_t bytes[3];
    for (int offset = 0; offset < 3; ++offset)
      bytes[offset] = debugger_.board().peek(static_cast<std::uint16_t>(at + offset));
    at = static_cast<std::uint16_t>(
        at + zelk::disassemble(debugger_.board().processor, bytes, at).length);
  }
  if (at != *center)
    start = *center;
  at = start;
  // Shows up to 12 instructions. The second test ends the output when the address wraps past $ffff
  // and falls below the start.
  for (int shown = 0; shown < 12 && at >= start; ++shown) {
    int label = map.labelAt(at);
    // labelAt() can give a label that lies before the address, so the name is printed only at the
    // label's own address.
    if (label >= 0 && map.labels()[static_cast<std::size_t>(label)].address == at)
      say(map.labels()[static_cast<std::size_t>(label)].name + ":\n");
    std::uint8_t length = 1;
    // The arrow marks the PC, not the centre, so it may be missing when an address was given.
    say(disassemblyLine(at, at == pc, &length));
    at = static_cast<std::uint16_t>(at + length);
  }
}

void DebugConsole::list(Arguments arguments) {
  // A location chooses the file and a first line half a window before it. Without one the listing
  // goes on from the state the last stop or listing left.
  if (!arguments.empty()) {
    std::optional<std::uint16_t> address = location(arguments);
    if (!address)
      return;
    int line = debugger_.map().lineAt(*address);
    if (line < 0) {
      say("No source line there.\n");
      return;
    }
    listFile_ = debugger_.map().fileName(line);
    unsigned number = debugger_.map().lines()[static_cast<std::size_t>(line)].line;
    listNext_ = number > listLines / 2 ? number - listLines / 2 : 1;
  }
  if (listFile_.empty()) {
    say("No source file (the debug file names none here).\n");
    return;
  }
  unsigned first = listNext_;
  for (unsigned number = first; number < first + listLines; ++number) {
    std::optional<std::string> text = sourceLine(listFile_, number);
    if (!text) {
      if (number == first)
        say(formatText("Line number %u out of range; \"%s\" has fewer lines.\n", number,
                       listFile_.c_str()));
      break;
    }
    say(formatText("%u\t%s\n", number, text->c_str()));
    // Moved on after each line printed, so a listing cut short by the end of the file leaves it
    // just after the last line.
    listNext_ = number + 1;
  }
}

void DebugConsole::backtrace(Arguments) {
  std::vector<Frame> frames = debugger_.backtrace();
  for (std::size_t at = 0; at < frames.size(); ++at) {
    const Frame& frame = frames[at];
    std::string label = debugger_.labelName(frame.pc);
    std::string line = debugger_.lineName(frame.pc);
    std::string text = formatText("#%zu  $%04x", at, frame.pc);
    if (!label.empty())
      text += " in " + label;
    if (!line.empty())
      text += " (" + line + ")";
    // Frame 0 is printed without a return address; the others show the stack address that theirs
    // was taken from.
    if (at > 0)
      text += formatText(", return address at $%04x", frame.slot);
    if (frame.guess)
      text += " (a guess: a word on the stack after a call)";
    say(text + "\n");
  }
}

void DebugConsole::history(Arguments arguments) {
  std::size_t count = defaultHistory;
  if (!arguments.empty()) {
    std::optional<unsigned> asked = countOf(arguments);
    if (!asked)
      return;
    // An explicit count may be an expression, as for the stepping commands.
    count = *asked;
  }
  std::vector<std::uint16_t> addresses = debugger_.history(count);
  if (addresses.empty())
    say("No instructions recorded (the history is kept from the debugger's first stop).\n");
  // The debugger returns addresses only, so the instructions are decoded from memory as it is now.
  // Code that was changed after it ran shows its new bytes.
  for (std::uint16_t address : addresses)
    say(disassemblyLine(address, false, nullptr));
}

// Only sets the flag; execute() returns it, inverted, when the command is done.
void DebugConsole::quit(Arguments) { quit_ = true; }

} // namespace zelk
