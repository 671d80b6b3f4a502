/*
 * Runs a program on the simulated board under control, turning the simulator's raw stop reasons
 * into the stops a user asked for. resume drives a run: it steps off a breakpoint at the program
 * counter, then runs slice after slice until stopped, with the help of atBreakpoint, yields an
 * event. In watched runs a Watcher observes each instruction and interrupt, keeps the history and
 * the open calls, and requests the stop that ends a step. Both sides talk through the board's own
 * fields: the stopAt flags, stopRequest, maxCycles and nextEvent. The rest evaluates expressions,
 * turns locations into addresses, and rebuilds the call stack from the recorded calls and the
 * bytes on the stack.
 */
#include "sim/debugger.h"

#include "debuginfo/debug_reader.h"
#include "host/host.h"
#include "isa/instruction_set.h"
#include "sim/expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace zelk {

namespace {

// A run is cut into slices of this many cycles, so that a pause is seen within a millisecond.
constexpr std::uint64_t sliceCycles = 1 << 18;
// The number of instruction addresses kept; once the ring is full, each new address overwrites the
// oldest.
constexpr std::size_t historySize = 4096;
// How far above the stack pointer a backtrace looks for return addresses it did not see pushed.
constexpr unsigned guessDepth = 64;

constexpr std::uint8_t opRts = 0x39;
constexpr std::uint8_t opRti = 0x3b;
constexpr std::uint8_t opSwi = 0x3f;

// Bytes a call pushes: jsr and bsr the return address, swi every register.
int pushedByCall(Processor processor, std::uint8_t opcode) {
  // The count serves two sums, the slot of the return address and the stack pointer after the
  // return, so it must match what the instruction really pushed. Zero means "not a call".
  switch (opcode) {
  case 0x8d: // bsr
  case 0xad: // jsr indexed
  case 0xbd: // jsr extended
    return 2;
  // On a processor without this instruction the opcode counts as no call.
  case 0x9d: // jsr direct, on the 6801 and the HD6301
    return opcodeMap[opcode].on(processor) ? 2 : 0;
  case opSwi:
    return 7;
  default:
    return 0;
  }
}

// Words lie high byte first. The cast wraps the second address, so a word at 0xffff takes its low
// byte from address 0.
std::uint16_t wordAt(const Board& board, std::uint16_t address) {
  return static_cast<std::uint16_t>(board.ram[address] << 8 |
                                    board.ram[static_cast<std::uint16_t>(address + 1)]);
}

// The address of the call just before return, when the bytes there are one; else nothing.
std::optional<std::uint16_t> callBefore(const Board& board, std::uint16_t returnAddress) {
  // Tries the call lengths backwards from the return address, shortest first. For return address
  // 0x1003, a 0xbd at 0x1000 matches at length 3, because that opcode is three bytes long. The
  // bytes may match by chance, so a hit is a likely call and not a proof.
  for (int length = 1; length <= 3; ++length) {
    auto site = static_cast<std::uint16_t>(returnAddress - length);
    std::uint8_t opcode = board.ram[site];
    if (opcodeMap[opcode].length() == length && pushedByCall(board.processor, opcode) != 0)
      return site;
  }
  return std::nullopt;
}

} // namespace

// --- What the run shows the debugger -------------------------------------------------------

class Debugger::Watcher final : public Observer {
public:
  /// A call whose return address is on the stack.
  struct Call {
    // For an interrupt there is no calling instruction, so site holds the interrupted address, the
    // same as returnAddress.
    std::uint16_t site;
    std::uint16_t returnAddress;
    std::uint16_t slot; ///< of its high byte
  };

  explicit Watcher(const SourceMap& map) : map_(map) {}

  // Must be called before each run. It records where the step began, which shouldStop compares
  // against, and drops a return address left over from a step that was cut short.
  void start(Resume how, std::optional<std::uint16_t> target, const Board& board) {
    mode_ = how;
    target_ = target;
    startSp_ = board.regs.sp;
    startPc_ = board.regs.pc;
    returnTo_.reset();
    finished_ = false;
  }
  void stopStepping() { mode_ = Resume::Continue; }
  /// True when the last run ended because the step was done.
  bool finished() const { return finished_; }
  // Calls made while nobody watches would leave gaps in the list, so it is emptied and marked
  // incomplete; backtrace then also searches the stack. The instruction history is kept.
  void forget() {
    calls_.clear();
    complete_ = false;
  }

  void setForward(Observer* observer) { forward_ = observer; }

  // Called once the instruction has run: address is where it stood, while the board's registers
  // already show its result. The sums on the stack pointer below rely on this.
  void instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) override {
    if (forward_ != nullptr)
      forward_->instruction(board, address, cycles);
    // count_ keeps growing and is reduced only for the index, so it also tells how much of the
    // ring is filled.
    ring_[count_++ % historySize] = address;
    std::uint8_t opcode = board.ram[address];
    std::uint16_t sp = board.regs.sp;
    // The stack grows downwards and sp points at the next free byte, so a return address at or
    // below sp is gone. Comparing slots instead of matching returns also drops calls whose return
    // address the program discarded by moving the stack pointer.
    while (!calls_.empty() && calls_.back().slot <= sp)
      calls_.pop_back();
    int pushed = pushedByCall(board.processor, opcode);
    auto next = static_cast<std::uint16_t>(address + opcodeMap[opcode].length());
    // With sp at 0x01ff, a jsr puts the low byte there and the high byte at 0x01fe, leaving sp at
    // 0x01fd. The slot is then 0x01fd + 2 - 1 = 0x01fe.
    if (pushed != 0)
      calls_.push_back({address, next, static_cast<std::uint16_t>(sp + pushed - 1)});
    if (mode_ != Resume::Continue && shouldStop(board, opcode, pushed, next))
      finish(const_cast<Board&>(board));
  }

  // Called after the registers were pushed. Entering an interrupt pushes seven bytes as swi does,
  // so the high byte of the return address lies at sp + 6.
  void interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) override {
    if (forward_ != nullptr)
      forward_->interrupt(board, vector, cycles);
    auto slot = static_cast<std::uint16_t>(board.regs.sp + 6);
    std::uint16_t returnAddress = wordAt(board, slot);
    calls_.push_back({returnAddress, returnAddress, slot});
    if (mode_ == Resume::Instruction) {
      finish(const_cast<Board&>(board));
      return;
    }
    // The other steps pass over the handler, unless a breakpoint in it stops them.
    if (mode_ != Resume::Continue && !returnTo_)
      returnTo_ = {returnAddress, static_cast<std::uint16_t>(slot + 1)};
  }

  std::vector<std::uint16_t> history(std::size_t count) const {
    // The smallest of the three limits keeps the loop within what was recorded and not yet
    // overwritten. With 5000 instructions run and 10 asked for, it reads counts 4990 to 4999,
    // which are ring places 894 to 903.
    count = std::min({count, count_, historySize});
    std::vector<std::uint16_t> addresses;
    for (std::size_t at = count_ - count; at < count_; ++at)
      addresses.push_back(ring_[at % historySize]);
    return addresses;
  }
  const std::vector<Call>& calls() const { return calls_; }
  /// True when every call since the reset was seen.
  bool complete() const { return complete_; }
  void markComplete() { complete_ = true; }

private:
  struct Return {
    std::uint16_t pc;
    std::uint16_t sp;
  };

  // An address inside a line's code belongs to the line but is not its start. Line steps stop at
  // starts, so a return into the middle of a line runs on.
  bool isLineStart(std::uint16_t address) const {
    int line = map_.lineAt(address);
    return line >= 0 && map_.lines()[static_cast<std::size_t>(line)].address == address;
  }

  // Decides after each instruction whether the step is done. While returnTo_ is set, the code
  // running is a call or handler being passed over, and nothing else is looked at, not even the
  // target of Until.
  bool shouldStop(const Board& board, std::uint8_t opcode, int pushed, std::uint16_t next) {
    std::uint16_t pc = board.regs.pc;
    std::uint16_t sp = board.regs.sp;
    if (returnTo_) {
      // Both must match. In a recursive routine an inner return reaches the same pc with a lower
      // sp, and stopping there would end the step too deep.
      if (pc != returnTo_->pc || sp != returnTo_->sp)
        return false;
      returnTo_.reset();
      if (mode_ == Resume::OverInstruction)
        return true;
    } else if (pushed != 0 && mode_ != Resume::Instruction && mode_ != Resume::Line &&
               mode_ != Resume::Finish) {
      // sp + pushed is the stack pointer before the call, which the return restores: 0x01fd + 2 =
      // 0x01ff. Line and Instruction go into the call instead, and Finish tells returns apart by
      // the stack pointer alone.
      returnTo_ = {next, static_cast<std::uint16_t>(sp + pushed)};
      return false;
    }
    // Tells the return of the starting routine from that of one it called. Started with sp at
    // 0x01fd, a nested call comes back to 0x01fd and does not count, while the routine's own rts
    // leaves 0x01ff and does.
    bool returned = (opcode == opRts || opcode == opRti) && sp > startSp_;
    bool noLines = map_.lines().empty();
    switch (mode_) {
    case Resume::Continue:
      return false;
    case Resume::Instruction:
    case Resume::OverInstruction:
      return true;
    case Resume::Line:
    case Resume::Over:
      return noLines || isLineStart(pc);
    case Resume::Finish:
      return returned;
    case Resume::Until:
      if (target_)
        return pc == *target_ || returned;
      // The comparison with startPc_ carries the step through a loop: a branch from 0x1010 back to
      // 0x1000 does not stop it, but falling through to a line at 0x1012 does. Without line
      // information any higher address will do.
      return returned || (noLines ? pc > startPc_ : isLineStart(pc) && pc > startPc_);
    }
    return false;
  }

  // Ends the step by asking the board to stop. The mode falls back to Continue so that the step
  // ends once, and a stop already requested for another reason is kept.
  void finish(Board& board) {
    finished_ = true;
    mode_ = Resume::Continue;
    if (board.stopRequest == StopReason::None)
      board.stopRequest = StopReason::Stepped;
    // Makes the run look at its events now, so that the request is seen before more of the program
    // runs.
    board.nextEvent = 0;
  }

  const SourceMap& map_;
  Observer* forward_ = nullptr;
  std::array<std::uint16_t, historySize> ring_{};
  std::size_t count_ = 0;
  std::vector<Call> calls_;
  bool complete_ = false;
  Resume mode_ = Resume::Continue;
  std::optional<std::uint16_t> target_;
  std::uint16_t startSp_ = 0;
  std::uint16_t startPc_ = 0;
  // Set while a call or handler is being passed over: the pc and sp that mark its end. The first
  // one wins, so nested interrupts do not replace it.
  std::optional<Return> returnTo_;
  bool finished_ = false;
};

// --- The debugger --------------------------------------------------------------------------

Debugger::Debugger(Board& board, const SourceMap& map, const DebugInfo* info)
    : board_(board), map_(map), info_(info), maxCycles_(board.maxCycles),
      watcher_(std::make_unique<Watcher>(map)) {
  // When nothing has run yet the Watcher will see every call, so backtrace need not guess. An
  // unwatched resume takes this back through forget.
  if (board.instructions == 0)
    watcher_->markComplete();
}

Debugger::~Debugger() = default;

// Kept in two places because a run has one observer: unwatched runs get it directly, watched runs
// get the Watcher, which passes each call on to it.
void Debugger::setObserver(Observer* observer) {
  observer_ = observer;
  watcher_->setForward(observer);
}

std::optional<std::int32_t> Debugger::evaluate(const std::string& expression,
                                               std::string& fault) const {
  const Registers& r = board_.regs;
  ExpressionContext context;
  context.memory = [this](std::uint16_t address) { return board_.peek(address); };
  // Registers come first, then flags, then the debug file's symbols, so a symbol named like a
  // register, such as "a", is hidden by it. An unknown name gives nothing.
  context.name = [this, &r](std::string_view name) -> std::optional<std::int32_t> {
    const std::pair<std::string_view, std::int32_t> registers[] = {
        {"a", r.a},   {"b", r.b},   {"d", r.a << 8 | r.b}, {"x", r.x},
        {"sp", r.sp}, {"pc", r.pc}, {"cc", r.cc},
    };
    for (const auto& [registerName, value] : registers)
      if (name == registerName)
        return value;
    // The letters stand in order from bit 5 down to bit 0. For "cc.z" the index is 3, so the shift
    // is 2. The test of *flag is needed because strchr also finds the string's closing null.
    const char flags[] = "hinzvc";
    if (name.size() == 4 && name.substr(0, 3) == "cc.")
      if (const char* flag = std::strchr(flags, name[3]); flag != nullptr && *flag != 0)
        return (r.cc >> (5 - (flag - flags))) & 1;
    if (info_ != nullptr)
      for (const DebugSymbol& symbol : info_->symbols)
        if (symbol.name == name)
          return symbol.value;
    return std::nullopt;
  };
  return evaluateExpression(expression, context, fault);
}

// Returns nothing on success and the message on failure. The value is cut to the target's width:
// 0x1234 sets d as a = 0x12 and b = 0x34, but sets a alone to 0x34.
std::optional<std::string> Debugger::assign(const std::string& target, std::int32_t value) {
  Registers& r = board_.regs;
  auto byte = static_cast<std::uint8_t>(value);
  auto word = static_cast<std::uint16_t>(value);
  std::string name = target;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  // A leading $ is dropped when no hex digit follows, so "$sp" means sp, while "$80" stays a
  // number.
  if (name.rfind("$", 0) == 0 && name.size() > 1 &&
      !std::isxdigit(static_cast<unsigned char>(name[1])))
    name.erase(0, 1);
  if (name == "a")
    r.a = byte;
  else if (name == "b")
    r.b = byte;
  else if (name == "d") {
    r.a = static_cast<std::uint8_t>(word >> 8);
    r.b = byte;
  } else if (name == "x")
    r.x = word;
  else if (name == "sp")
    r.sp = word;
  else if (name == "pc")
    r.pc = word;
  else if (name == "cc")
    r.cc = static_cast<std::uint8_t>(byte | ccBit::fixed);
  else if (name.size() == 4 && name.rfind("cc.", 0) == 0 &&
           std::strchr("hinzvc", name[3]) != nullptr) {
    // The same letter order as in evaluate, as a mask: for "cc.z" it is 0x20 >> 3 = 0x04. Any
    // nonzero value sets the flag.
    auto bit = static_cast<std::uint8_t>(0x20 >> (std::strchr("hinzvc", name[3]) - "hinzvc"));
    r.cc = static_cast<std::uint8_t>(value != 0 ? r.cc | bit : r.cc & ~bit);
  } else if (name.rfind("*", 0) == 0) {
    // Two stars write a word, high byte first, and one star a byte. What follows the stars is a
    // full expression, so "**$80" with 0x1234 puts 0x12 at 0x80 and 0x34 at 0x81.
    bool isWord = name.rfind("**", 0) == 0;
    std::string fault;
    std::optional<std::int32_t> address = evaluate(name.substr(isWord ? 2 : 1), fault);
    if (!address)
      return fault;
    auto at = static_cast<std::uint16_t>(*address);
    if (isWord) {
      board_.ram[at] = static_cast<std::uint8_t>(word >> 8);
      board_.ram[static_cast<std::uint16_t>(at + 1)] = byte;
    } else {
      board_.ram[at] = byte;
    }
  } else {
    return "cannot set " + target + " (a register, cc.FLAG, *ADDR or **ADDR)";
  }
  // The run looks at its events afresh: a changed mask may let an interrupt in.
  board_.nextEvent = 0;
  return std::nullopt;
}

std::optional<std::uint16_t> Debugger::resolve(const std::string& location,
                                               std::string& fault) const {
  fault.clear();
  std::string text = location;
  bool address = !text.empty() && text[0] == '*';
  if (address)
    text.erase(0, 1);
  // The last colon divides file from line, so a file name may itself contain colons.
  std::size_t colon = text.rfind(':');
  bool allDigits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  bool lineOnly = !address && allDigits && !map_.lines().empty();
  if (!address && (lineOnly || colon != std::string::npos)) {
    std::string file = lineOnly ? std::string() : text.substr(0, colon);
    std::string number = lineOnly ? text : text.substr(colon + 1);
    if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      // Without a file name the line belongs to the file at the program counter, or to that of the
      // map's first entry when the program counter has no line.
      if (file.empty()) {
        int current = map_.lineAt(board_.regs.pc);
        file = map_.fileName(current >= 0 ? current : 0);
      }
      // Nine digits are at most 999999999, which fits in 32 bits, so a long number cannot make
      // stoul throw; further digits are dropped.
      unsigned line = static_cast<unsigned>(std::stoul(number.substr(0, 9)));
      // The first line at or after the one asked for that has code, in the file asked for
      // (named as the debug file names it, or by its last component).
      std::optional<std::size_t> best;
      const std::vector<DebugLine>& lines = map_.lines();
      for (std::size_t at = 0; at < lines.size(); ++at) {
        std::string name = map_.fileName(static_cast<int>(at));
        std::string base = name.substr(name.find_last_of("/\\") + 1);
        if ((name != file && base != file) || lines[at].line < line)
          continue;
        if (!best || lines[at].line < lines[*best].line)
          best = at;
      }
      if (best)
        return lines[*best].address;
      fault = "no code at or after line " + number + " of " + file;
      return std::nullopt;
    }
  }
  std::optional<std::int32_t> value = evaluate(text, fault);
  if (!value)
    return std::nullopt;
  // The value is cut to 16 bits, so -1 becomes 0xffff.
  return static_cast<std::uint16_t>(*value);
}

int Debugger::addBreakpoint(std::uint16_t address, std::string location, std::string condition,
                            bool temporary) {
  Breakpoint point;
  // Breakpoints and watchpoints draw from one counter, so a number names one or the other, and
  // numbers of deleted ones are not given out again.
  point.number = nextNumber_++;
  point.address = address;
  point.location = std::move(location);
  point.condition = std::move(condition);
  point.temporary = temporary;
  breakpoints_.push_back(point);
  syncBreakpoints();
  return point.number;
}

bool Debugger::deleteBreakpoint(int number) {
  auto found = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                            [&](const Breakpoint& point) { return point.number == number; });
  if (found == breakpoints_.end())
    return false;
  breakpoints_.erase(found);
  // The flags are rebuilt from the list instead of clearing this address, as another enabled
  // breakpoint may stand there.
  syncBreakpoints();
  return true;
}

// The pointer goes into the vector, so adding or deleting a breakpoint can invalidate it. After
// changing enabled or address through it, call syncBreakpoints, or the board keeps the old flags.
Breakpoint* Debugger::breakpoint(int number) {
  for (Breakpoint& point : breakpoints_)
    if (point.number == number)
      return &point;
  return nullptr;
}

void Debugger::syncBreakpoints() {
  // The counter is wider than an address because a 16-bit one would wrap to 0 and never reach
  // 0x10000. Only the breakpoint bit is cleared, since stopAt carries other flags too.
  for (std::uint32_t address = 0; address < 0x10000; ++address)
    board_.stopAt[address] &= static_cast<std::uint8_t>(~stopFlag::breakpoint);
  for (const Breakpoint& point : breakpoints_)
    if (point.enabled)
      board_.stopAt[point.address] |= stopFlag::breakpoint;
}

int Debugger::addWatchpoint(std::uint16_t first, std::uint16_t last, std::uint8_t flags) {
  Watchpoint point{nextNumber_++, first, last, flags, 0};
  watchpoints_.push_back(point);
  board_.setWatch(first, last, flags);
  return point.number;
}

bool Debugger::deleteWatchpoint(int number) {
  auto found = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                            [&](const Watchpoint& point) { return point.number == number; });
  if (found == watchpoints_.end())
    return false;
  // Clearing the range also clears what overlapping watchpoints set there, so the remaining ones
  // are applied again below. Deleting 0x80 to 0x8f would otherwise blind one on 0x88 to 0x9f in
  // their common part.
  board_.setWatch(found->first, found->last, 0);
  watchpoints_.erase(found);
  for (const Watchpoint& point : watchpoints_)
    board_.setWatch(point.first, point.last, point.flags);
  return true;
}

// --- Runs ----------------------------------------------------------------------------------

StopReason Debugger::runSlice(bool watched) {
  // The limit of this slice: at 1000000 cycles with a distant real limit it is 1262144. Comparing
  // the cycles left, after ruling out that the limit is already passed, keeps the unsigned
  // arithmetic from wrapping.
  board_.maxCycles = board_.cycles >= maxCycles_ || maxCycles_ - board_.cycles <= sliceCycles
                         ? maxCycles_
                         : board_.cycles + sliceCycles;
  board_.nextEvent = 0;
  Observer* observer = watched ? static_cast<Observer*>(watcher_.get()) : observer_;
  StopReason reason = runBoard(board_, observer);
  // The real limit goes back on the board, so that the slice's limit is not taken for it between
  // runs.
  board_.maxCycles = maxCycles_;
  return reason;
}

// The stop the debugger reports for reason, or nothing when the run goes on (the end of a
// slice, a breakpoint whose condition or count passes it over).
std::optional<StopEvent> Debugger::stopped(StopReason reason) {
  StopEvent event;
  event.reason = reason;
  // A watch hit outranks the reason the run gave. It is taken off the board together with the stop
  // request that came with it; left there, they would be reported again by the next run.
  if (board_.watchHit) {
    event.reason = StopReason::Watchpoint;
    event.access = board_.watchHit;
    board_.watchHit.reset();
    if (board_.stopRequest == StopReason::Watchpoint || board_.stopRequest == StopReason::Stepped)
      board_.stopRequest = StopReason::None;
    // The first watchpoint covering the address gets the hit, so where two overlap the later one's
    // count stays as it was.
    for (Watchpoint& point : watchpoints_)
      if (event.access->address >= point.first && event.access->address <= point.last) {
        ++point.hits;
        event.watchpoint = point.number;
        break;
      }
    watcher_->stopStepping();
    return event;
  }
  switch (reason) {
  case StopReason::MaxCycles:
    // Below the real limit, only the slice has ended. The pause flag is looked at first and poll_
    // is asked only if it is clear; the flag is then reset so that one request stops one run.
    if (board_.cycles < maxCycles_) {
      if (pause_ == 0 && !(poll_ && poll_()))
        return std::nullopt;
      pause_ = 0;
      watcher_->stopStepping();
      event.reason = StopReason::Interrupted;
      return event;
    }
    event.final = true;
    return event;
  case StopReason::Until:
    // Both kinds of stopAt flag arrive as this reason. The until flag ends the program for good
    // and is tested first, so it wins over a breakpoint at the same address.
    if ((board_.stopAt[board_.regs.pc] & stopFlag::until) != 0) {
      event.final = true;
      return event;
    }
    return atBreakpoint();
  case StopReason::Stepped:
    // The request has served its purpose; if it stayed, the next run would find it still set.
    board_.stopRequest = StopReason::None;
    return event;
  case StopReason::None:
  case StopReason::Breakpoint:
  case StopReason::Watchpoint:
  case StopReason::Interrupted:
    return event;
  case StopReason::Wai:
  case StopReason::UndefinedOpcode:
  case StopReason::RomWrite:
    event.final = true;
    return event;
  }
  return event;
}

// At a breakpoint's address: the stop of the first enabled breakpoint there whose condition
// holds and whose count is spent, or nothing.
std::optional<StopEvent> Debugger::atBreakpoint() {
  for (Breakpoint& point : breakpoints_) {
    if (!point.enabled || point.address != board_.regs.pc)
      continue;
    // A hit is counted whether or not the condition holds, but ignore is used up only by hits
    // whose condition holds. With ignore at 2 and no condition, the third arrival stops.
    ++point.hits;
    if (!point.condition.empty()) {
      std::string fault;
      std::optional<std::int32_t> holds = evaluate(point.condition, fault);
      // A condition that cannot be worked out stops the program, so that it can be mended.
      if (holds && *holds == 0)
        continue;
    }
    if (point.ignore > 0) {
      --point.ignore;
      continue;
    }
    StopEvent event;
    event.reason = StopReason::Breakpoint;
    event.breakpoint = point.number;
    // Deleting erases the element that point refers to, so the event is filled in beforehand and
    // the loop is left right after.
    if (point.temporary)
      deleteBreakpoint(point.number);
    watcher_->stopStepping();
    return event;
  }
  return std::nullopt;
}

// Runs the one instruction at a breakpoint's address, without the breakpoint; the stop it led
// to, if any.
std::optional<StopEvent> Debugger::stepPastBreakpoint(bool watched) {
  // The breakpoint's flag is lifted for this one instruction, since the run would otherwise stop
  // again before executing it.
  std::uint16_t at = board_.regs.pc;
  board_.stopAt[at] &= static_cast<std::uint8_t>(~stopFlag::breakpoint);
  std::uint64_t before = board_.instructions;
  StopReason reason = StopReason::None;
  // Repeats until an instruction has run or the program counter has moved off the address; any
  // reason other than the used-up budget ends it early.
  while (board_.instructions == before && board_.regs.pc == at) {
    // An instruction budget of one: stop as soon as one has run.
    board_.maxCycles = board_.cycles + 1;
    board_.nextEvent = 0;
    // The Watcher observes this instruction too, so it enters the history and can complete a step.
    reason = runBoard(board_, watched ? static_cast<Observer*>(watcher_.get()) : observer_);
    board_.maxCycles = maxCycles_;
    if (reason != StopReason::MaxCycles)
      break;
  }
  board_.stopAt[at] |= stopFlag::breakpoint;
  // Rebuilds the flags from the list, so the address keeps its flag only if an enabled breakpoint
  // is still there.
  syncBreakpoints();
  // Running out of the tiny budget is the expected outcome and no stop. A watch hit or the real
  // cycle limit still has to be reported.
  if (reason == StopReason::MaxCycles && board_.cycles < maxCycles_ && !board_.watchHit)
    return std::nullopt;
  return stopped(reason);
}

StopEvent Debugger::resume(Resume how, std::optional<std::uint16_t> target) {
  // A program that has ended is not run again; the caller gets the same final stop back.
  if (last_.final)
    return last_;
  // The first step turns watching on for this and later runs, because the Watcher is what ends
  // steps. A plain continue leaves it off.
  if (!watching_) {
    // The calls of a run the debugger does not watch are not known; a step is watched.
    watcher_->forget();
    watching_ = how != Resume::Continue;
  }
  bool watched = watching_;
  watcher_->start(how, target, board_);
  std::optional<StopEvent> event;
  // The program may be standing on the breakpoint that stopped it last. Stepping off first lets it
  // move on, and this departure counts no hit.
  if ((board_.stopAt[board_.regs.pc] & stopFlag::breakpoint) != 0)
    event = stepPastBreakpoint(watched);
  while (!event) {
    StopReason reason = runSlice(watched);
    event = stopped(reason);
    // A breakpoint passed over (its condition false, its count not spent) is stepped past.
    if (!event && reason == StopReason::Until)
      event = stepPastBreakpoint(watched);
  }
  last_ = *event;
  return last_;
}

// --- What the program has done -------------------------------------------------------------

std::vector<std::uint16_t> Debugger::history(std::size_t count) const {
  return watcher_->history(count);
}

std::vector<Frame> Debugger::backtrace() const {
  std::vector<Frame> frames{{board_.regs.pc, 0, false}};
  // sp points at the free byte below the stack's contents, so the first byte in use is one above
  // it.
  std::uint32_t scanFrom = static_cast<std::uint32_t>(board_.regs.sp) + 1;
  const std::vector<Watcher::Call>& calls = watcher_->calls();
  // Goes from the newest call to the oldest, so frames run from the inside out. A call is left out
  // if its slot is no longer on the stack or if the word there has changed from the return address
  // recorded.
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (call->slot <= board_.regs.sp || wordAt(board_, call->slot) != call->returnAddress)
      continue;
    frames.push_back({call->site, call->slot, false});
    // The guesses start above the outermost return address that was confirmed, so no recorded
    // frame is found twice.
    scanFrom = call->slot + 2u;
  }
  if (watcher_->complete())
    return frames;
  // Calls the debugger did not see: words above the stack pointer that follow a call.
  for (std::uint32_t slot = scanFrom; slot < 0xffff && slot < scanFrom + guessDepth; ++slot) {
    std::uint16_t returnAddress = wordAt(board_, static_cast<std::uint16_t>(slot));
    std::optional<std::uint16_t> site = callBefore(board_, returnAddress);
    // A word counts as a return address if a call instruction precedes the place it points to and
    // that call has a source line; the second test weeds out data that merely looks like a call.
    if (!site || map_.lineAt(*site) < 0)
      continue;
    frames.push_back({*site, static_cast<std::uint16_t>(slot), true});
    // Together with the loop's own step this skips both bytes of the word, so its low byte is not
    // read as the start of another address.
    ++slot;
  }
  return frames;
}

std::string Debugger::lineName(std::uint16_t address) const {
  int line = map_.lineAt(address);
  return line >= 0 ? map_.lineName(line) : std::string();
}

// Uses the label that the map finds for the address: with one named loop at 0x1000, the address
// 0x1003 gives "loop+3" and 0x1000 gives "loop".
std::string Debugger::labelName(std::uint16_t address) const {
  int label = map_.labelAt(address);
  if (label < 0)
    return {};
  const CodeLabel& code = map_.labels()[static_cast<std::size_t>(label)];
  if (code.address == address)
    return code.name;
  return formatText("%s+%u", code.name.c_str(), static_cast<unsigned>(address - code.address));
}

} // namespace zelk
