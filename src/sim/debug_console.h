#pragma once

#include "sim/debugger.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zelk {

class Host;

/// The debugger's commands, named and shortened as in other command-line debuggers (break/b,
/// step/s, next/n, continue/c, ...), read a line at a time; what they show goes to write.
class DebugConsole {
public:
  /// Commands act on debugger; source files are read through host (their names as the debug
  /// file gives them, else in sourceDirectory); text goes to write.
  DebugConsole(Debugger& debugger, Host& host, std::string sourceDirectory,
               std::function<void(const std::string&)> write);

  /// Runs one command line; an empty line repeats the last command that moves on (step, next,
  /// ...) or lists on. False once the user has asked to quit.
  bool execute(const std::string& line);
  /// Runs the program as asked, around run (the terminal's modes, for instance).
  void setRunWrapper(std::function<StopEvent(const std::function<StopEvent()>&)> wrapper) {
    runWrapper_ = std::move(wrapper);
  }
  /// Shows where the program stands and why: the stop, the location and its source line.
  void showStop(const StopEvent& event);
  /// The text of source line line of file, or nothing when it cannot be read.
  std::optional<std::string> sourceLine(const std::string& file, unsigned line);
  /// The file name as the host finds it: as given, or in the source directory.
  std::string sourcePath(const std::string& file);

  /// One instruction as the debugger shows it: address, bytes, text and labels.
  std::string disassemblyLine(std::uint16_t address, bool current, std::uint8_t* length) const;

private:
  using Arguments = const std::string&;
  struct Command {
    const char* name;
    const char* shortName;
    void (DebugConsole::*run)(Arguments);
    const char* help;
  };
  static const Command commands[];

  void run(Resume how, std::optional<std::uint16_t> target, unsigned count);
  void say(const std::string& text) { write_(text); }
  std::optional<std::uint16_t> location(Arguments text);
  std::optional<unsigned> countOf(Arguments text);
  void showLocation(std::uint16_t address);

  void help(Arguments arguments);
  void breakCommand(Arguments arguments);
  void tbreak(Arguments arguments);
  void deleteCommand(Arguments arguments);
  void enable(Arguments arguments);
  void disable(Arguments arguments);
  void condition(Arguments arguments);
  void ignore(Arguments arguments);
  void watch(Arguments arguments);
  void rwatch(Arguments arguments);
  void awatch(Arguments arguments);
  void info(Arguments arguments);
  void continueCommand(Arguments arguments);
  void step(Arguments arguments);
  void stepi(Arguments arguments);
  void next(Arguments arguments);
  void nexti(Arguments arguments);
  void finish(Arguments arguments);
  void until(Arguments arguments);
  void advance(Arguments arguments);
  void print(Arguments arguments);
  void set(Arguments arguments);
  void examine(Arguments arguments);
  void disassemble(Arguments arguments);
  void list(Arguments arguments);
  void backtrace(Arguments arguments);
  void history(Arguments arguments);
  void registers(Arguments arguments);
  void quit(Arguments arguments);

  void addBreak(Arguments arguments, bool temporary);
  void addWatch(Arguments arguments, std::uint8_t flags, const char* kind);
  void showBreakpoints();
  void forNumbers(Arguments arguments, const std::function<void(int)>& each);

  Debugger& debugger_;
  Host& host_;
  std::string sourceDirectory_;
  std::function<void(const std::string&)> write_;
  std::function<StopEvent(const std::function<StopEvent()>&)> runWrapper_;
  std::map<std::string, std::vector<std::string>> sources_;
  std::string repeat_;    ///< the command an empty line repeats
  unsigned listNext_ = 0; ///< the next line "list" shows
  std::string listFile_;
  int printCount_ = 0;
  bool quit_ = false;
};

} // namespace zelk
