#pragma once

#include "sim/cpu.h"
#include "sim/source_map.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

struct DebugInfo;

/// A place to stop at, with a condition and a count.
struct Breakpoint {
  int number = 0;
  std::uint16_t address = 0;
  std::string location;     ///< as the user wrote it
  std::string condition;    ///< an expression; empty for none
  std::uint32_t ignore = 0; ///< hits still to pass over
  std::uint32_t hits = 0;
  bool enabled = true;
  bool temporary = false; ///< deleted when it stops the program
};

/// Memory whose reads or writes stop the program.
struct Watchpoint {
  int number = 0;
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  std::uint8_t flags = 0; ///< watchFlag bits
  std::uint32_t hits = 0;
};

/// How far a resumed program runs.
enum class Resume : std::uint8_t {
  Continue,        ///< until something stops it
  Instruction,     ///< one instruction (an interrupt taken before it is entered)
  Line,            ///< to the start of a source line; calls and interrupts are entered
  Over,            ///< to the start of a source line, over calls and interrupts
  OverInstruction, ///< one instruction, over calls
  Finish,          ///< until the current routine returns (rts or rti)
  Until,           ///< as Over, but never back to a line at or before this one
};

/// Why the program stands still, as the debugger reports it.
struct StopEvent {
  StopReason reason = StopReason::None;
  int breakpoint = 0; ///< its number, for a breakpoint
  int watchpoint = 0; ///< its number, for a watchpoint
  std::optional<WatchHit> access;
  /// True when the program cannot go on (wai, undefined opcode, the cycle limit, ...).
  bool final = false;
};

/// One frame of a backtrace: where the code stands and the routine it is in.
struct Frame {
  std::uint16_t pc = 0;   ///< for the outer frames, the call's address
  std::uint16_t slot = 0; ///< where on the stack its return address lies (0 for frame 0)
  bool guess = false;     ///< the return address was found by looking at the stack only
};

/// The debugger under both the console and the debug adapter: breakpoints and watchpoints on
/// the board, runs that stop where asked, the last instructions run, the frames on the stack,
/// and the expressions of conditions and commands.
class Debugger {
public:
  /// A debugger of board with the map and, when given, the debug file's labels.
  Debugger(Board& board, const SourceMap& map, const DebugInfo* info);
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;
  ~Debugger();

  /// The address of a location: an address or expression, a label, "FILE:LINE" or "LINE" of
  /// the current file; nothing with the fault in fault.
  std::optional<std::uint16_t> resolve(const std::string& location, std::string& fault) const;
  /// The value of an expression: numbers, labels, registers (a b d x sp pc cc), flags
  /// (cc.h cc.i cc.n cc.z cc.v cc.c), bytes of memory (*ADDR, *(EXPR)), words (**ADDR) and the
  /// operators of C; nothing with the fault in fault.
  std::optional<std::int32_t> evaluate(const std::string& expression, std::string& fault) const;
  /// Sets a register, a flag or a byte or word of memory ("a", "cc.z", "*$80", "**$80").
  std::optional<std::string> assign(const std::string& target, std::int32_t value);

  /// Adds a breakpoint; its number.
  int addBreakpoint(std::uint16_t address, std::string location, std::string condition,
                    bool temporary);
  /// Deletes breakpoint number; false when there is none.
  bool deleteBreakpoint(int number);
  /// The breakpoint of number, or nullptr.
  Breakpoint* breakpoint(int number);
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
  /// Takes every breakpoint off the board and puts the enabled ones back.
  void syncBreakpoints();
  /// Adds a watchpoint over first to last; its number.
  int addWatchpoint(std::uint16_t first, std::uint16_t last, std::uint8_t flags);
  bool deleteWatchpoint(int number);
  const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }

  /// Runs the program as far as how asks (target: the location of Until), or until a
  /// breakpoint, a watchpoint, a pause or the end stops it.
  StopEvent resume(Resume how, std::optional<std::uint16_t> target = std::nullopt);
  /// Asks a run to stop at the next look (every few thousand cycles); may be called from a
  /// signal handler through the flag of pauseFlag.
  volatile std::sig_atomic_t* pauseFlag() { return &pause_; }
  /// A function asked between slices of a run; true stops it as Interrupted.
  void setPoll(std::function<bool()> poll) { poll_ = std::move(poll); }
  /// Runs also show every instruction and interrupt to observer (the trace, the profile).
  void setObserver(Observer* observer);
  /// With watching off (a run without --debug until it is first stopped), runs keep no history
  /// and no calls, at the full speed of the simulator.
  void setWatching(bool watching) { watching_ = watching; }
  /// The stop that ended the program, when it has ended.
  const StopEvent& lastStop() const { return last_; }

  /// The addresses of the last instructions run, oldest first (at most count).
  std::vector<std::uint16_t> history(std::size_t count) const;
  /// The frames: the program counter's, then one per return address on the stack.
  std::vector<Frame> backtrace() const;
  /// The source line of address as "file:line", or empty.
  std::string lineName(std::uint16_t address) const;
  /// "label" or "label+offset" for address, or empty when no code label is below it.
  std::string labelName(std::uint16_t address) const;

  Board& board() { return board_; }
  const SourceMap& map() const { return map_; }
  const DebugInfo* info() const { return info_; }

  /// Seen by the run: the instruction history, the calls and the ends of steps.
  class Watcher;

private:
  StopReason runSlice(bool watched);
  std::optional<StopEvent> stopped(StopReason reason);
  std::optional<StopEvent> atBreakpoint();
  std::optional<StopEvent> stepPastBreakpoint(bool watched);

  Board& board_;
  const SourceMap& map_;
  const DebugInfo* info_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  int nextNumber_ = 1;
  volatile std::sig_atomic_t pause_ = 0;
  std::function<bool()> poll_;
  StopEvent last_;
  std::uint64_t maxCycles_;
  Observer* observer_ = nullptr;
  bool watching_ = true;
  std::unique_ptr<Watcher> watcher_;
};

} // namespace zelk
