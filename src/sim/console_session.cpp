#include "sim/console_session.h"

#include "host/host.h"
#include "sim/debug_console.h"
#include "sim/debugger.h"
#include "sim/terminal.h"

namespace zelk {

namespace {

constexpr const char* prompt = "(zelk-sim) ";

// A line of standard input (a pipe or a file), without its line end; nothing at its end.
std::optional<std::string> readPlainLine(Host& host) {
  host.writeOut(prompt, std::char_traits<char>::length(prompt));
  host.flushOut();
  std::string line;
  for (;;) {
    char c = 0;
    InputByte got = host.readIn(c);
    if (got == InputByte::End)
      return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (got == InputByte::NotYet)
      continue;
    if (c == '\n')
      return line;
    if (c != '\r')
      line += c;
  }
}

} // namespace

StopReason runWithConsole(Host& host, Board& board, const SourceMap& map, const DebugInfo* info,
                          const ConsoleSetup& setup) {
  Debugger debugger(board, map, info);
  debugger.setObserver(setup.observer);
  debugger.setWatching(setup.debugFromStart);
  Terminal* terminal = setup.terminal;
  if (terminal != nullptr) {
    terminal->catchInterrupt(debugger.pauseFlag());
    if (setup.escape)
      board.io.setEscape(*setup.escape, debugger.pauseFlag());
  } else {
    // Commands come from standard input, which the board then cannot have as well.
    board.io.setInput([](std::uint8_t&) { return InputByte::End; });
  }
  DebugConsole console(debugger, host, setup.sourceDirectory, [&host](const std::string& text) {
    host.writeOut(text.data(), text.size());
  });
  // While the program runs, the terminal is the board's.
  console.setRunWrapper([&](const std::function<StopEvent()>& run) {
    *debugger.pauseFlag() = 0;
    if (terminal != nullptr)
      terminal->setRaw(true);
    StopEvent event = run();
    if (terminal != nullptr)
      terminal->setRaw(false);
    // The console's text starts on a line of its own, after what the program wrote.
    if (!board.io.atLineStart()) {
      host.writeOut("\n", 1);
      board.io.markLineStart();
    }
    host.flushOut();
    return event;
  });

  if (!setup.debugFromStart) {
    if (terminal != nullptr)
      terminal->setRaw(true);
    StopEvent event = debugger.resume(Resume::Continue);
    if (terminal != nullptr)
      terminal->setRaw(false);
    if (event.final)
      return event.reason;
    // From the first stop on, the debugger keeps the history and the calls.
    debugger.setWatching(true);
    if (!board.io.atLineStart()) {
      host.writeOut("\n", 1);
      board.io.markLineStart();
    }
    console.showStop(event);
  } else {
    console.showStop(StopEvent{});
  }
  for (;;) {
    host.flushOut();
    std::optional<std::string> line =
        terminal != nullptr ? terminal->readLine(prompt) : readPlainLine(host);
    if (!line || !console.execute(*line))
      break;
  }
  const StopEvent& last = debugger.lastStop();
  return last.final ? last.reason : StopReason::Interrupted;
}

} // namespace zelk
