/*
 * Serves one debugging session over the Debug Adapter Protocol: JSON requests come in on standard
 * input, responses and events go out through the host. A launch request builds a board with its
 * debugger, and the handlers then translate requests into calls on that debugger. Everything
 * happens on one thread. A request to run is answered first and only noted; the main loop then
 * starts the run, and the debugger's poll callback reads and handles further messages while it
 * lasts. Breakpoints, stepping, registers, memory and disassembly need a launched program, and
 * most requests that look at its state are refused while it runs.
 */
#include "sim/dap_server.h"

#include "host/host.h"
#include "isa/decode.h"
#include "sim/debug_console.h"
#include "sim/debugger.h"
#include "sim/report.h"
#include "sim/sim_setup.h"
#include "sim/terminal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>

namespace zelk {

namespace {

using Json = nlohmann::json;

// The board has one processor, so the protocol's thread list holds this single entry.
constexpr int threadId = 1;
// References start at 1 because the protocol reads a variablesReference of 0 as "has no children".
constexpr int registersReference = 1;
constexpr int flagsReference = 2;
// How long the adapter waits for a message between slices of a run, and when nothing runs.
constexpr int pollMilliseconds = 0;
constexpr int idleMilliseconds = 200;

// The order is tied to the values array in variables(): indexes 2 to 5 are shown as words, and 3
// to 5 also as memory addresses. A name added or moved here needs the same change there.
const char* const registerNames[] = {"a", "b", "d", "x", "sp", "pc", "cc"};
// From bit 5 of the condition codes down to bit 0, so that the flag at index n has the mask 0x20
// >> n.
const char flagNames[] = "HINZVC";

// A digit's position is its six-bit value; toBase64 indexes the table and fromBase64 searches it.
constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes three bytes at a time as a 24-bit group and writes it as four digits. The bytes 01 02 give
// the group 0x010200, whose digits are 0, 16 and 8, then one '=': "AQI=".
std::string toBase64(const std::string& bytes) {
  std::string text;
  // Reads past the end as zero, so the last group can be built without a special case. The cast
  // through uint8_t keeps a byte of 0x80 or more from being sign-extended over the rest of the
  // group.
  auto byteAt = [&](std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]))
                             : 0u;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::size_t left = bytes.size() - at;
    std::uint32_t group = byteAt(at) << 16 | byteAt(at + 1) << 8 | byteAt(at + 2);
    text += base64Digits[(group >> 18) & 63];
    text += base64Digits[(group >> 12) & 63];
    // One byte left gives two digits and "==", two bytes left give three digits and "=".
    text += left > 1 ? base64Digits[(group >> 6) & 63] : '=';
    text += left > 2 ? base64Digits[group & 63] : '=';
  }
  return text;
}

std::optional<std::string> fromBase64(const std::string& text) {
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=')
      break;
    // strchr also finds the terminating null, so a zero character would otherwise count as digit
    // 64.
    const char* digit = c == 0 ? nullptr : std::strchr(base64Digits, c);
    if (digit == nullptr)
      return std::nullopt;
    // Old bits are shifted out at the top of group; only the lowest 12 at most are still needed.
    group = group << 6 | static_cast<std::uint32_t>(digit - base64Digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xff);
    }
  }
  return bytes;
}

// An address as a memory reference: "0xe000"; nothing for text that is not one.
std::optional<std::uint32_t> parseReference(const std::string& text) {
  // A number above 0xffff is refused rather than wrapped, so 0x10000, which disassemble() sends
  // for rows without an instruction, does not come back as address 0.
  if (std::optional<std::uint64_t> number = parseNumber(text); number && *number <= 0xffff)
    return static_cast<std::uint32_t>(*number);
  return std::nullopt;
}

// The arguments of a request, an empty object when it has none.
Json argumentsOf(const Json& request) {
  auto found = request.find("arguments");
  // Arguments that are there but no object also become an empty one, since value() on anything but
  // an object throws.
  return found != request.end() && found->is_object() ? *found : Json::object();
}

// An integer of a request's object, within the range of an int (beyond it, its limit); 0 when
// it is missing or no integer.
int integer(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer())
    return 0;
  // The library counts unsigned numbers as integers too. They are read as unsigned here, because a
  // value above the signed 64-bit range would turn negative if read as int64_t.
  if (found->is_number_unsigned())
    return static_cast<int>(std::min<std::uint64_t>(found->get<std::uint64_t>(), INT_MAX));
  return static_cast<int>(std::clamp<std::int64_t>(found->get<std::int64_t>(), INT_MIN, INT_MAX));
}

// A string of a request's object, empty when it is missing or no string.
std::string textOf(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The counterpart of parseReference: the address is cut to 16 bits, so what it writes is in the
// range that parseReference accepts.
std::string reference(std::uint32_t address) { return formatText("0x%04x", address & 0xffff); }

// A program loaded for the client: the board and its debugger.
struct Program {
  // The order of the members matters: later ones are built with references or pointers to earlier
  // ones (board to io, debugger to board and map, console to debugger), and destruction runs in
  // reverse, so each goes before what it was given.
  SimInputs inputs;
  std::unique_ptr<BoardIo> io;
  std::unique_ptr<Board> board;
  std::unique_ptr<SourceMap> map;
  std::unique_ptr<Debugger> debugger;
  std::unique_ptr<DebugConsole> console;
  std::string debugDirectory;
  std::map<std::string, std::vector<int>> sourceBreakpoints; ///< by the client's path
  std::vector<int> functionBreakpoints;
  std::vector<int> instructionBreakpoints;
};

// Holds the session's state. Handlers may be called from run() or, during a run, from the poll
// callback inside resume(), so a handler that needs the program to stand still must ask stopped()
// first.
class Adapter {
public:
  explicit Adapter(Host& host) : host_(host) {}
  int run();

private:
  std::optional<Json> readMessage(int milliseconds);
  void send(const Json& message);
  void respond(const Json& request, const Json& body = Json::object());
  void fail(const Json& request, const std::string& message);
  void event(const std::string& name, const Json& body = Json::object());
  void flushOutput();
  void handle(const Json& request);
  void dispatch(const Json& request);
  void resume(Resume how);
  void reportStop(const StopEvent& stop, const char* reason);
  bool stopped(const Json& request);

  void initialize(const Json& request);
  void launch(const Json& request);
  void setBreakpoints(const Json& request);
  void setFunctionBreakpoints(const Json& request);
  void setInstructionBreakpoints(const Json& request);
  void stackTrace(const Json& request);
  void variables(const Json& request);
  void setVariable(const Json& request);
  void evaluate(const Json& request);
  void readMemory(const Json& request);
  void writeMemory(const Json& request);
  void disassemble(const Json& request);

  std::optional<std::string> sourcePath(int line) const;
  std::optional<std::string> debugName(const std::string& clientPath) const;
  Json sourceOf(int line) const;
  int addBreakpoint(const Json& wanted, std::uint16_t address, const std::string& location);
  Json breakpointBody(int number, std::uint16_t address) const;
  void clearBreakpoints(std::vector<int>& numbers);

  Host& host_;
  // Bytes received but not yet consumed; may hold part of a message, or several messages, between
  // calls of readMessage.
  std::string input_;
  // Numbers responses and events in one common sequence.
  int sequence_ = 1;
  // Null until a launch has succeeded; it is then kept for the rest of the session.
  std::unique_ptr<Program> program_;
  // Serial input waiting for the board: evaluate() appends at the back, the input callback set in
  // launch() takes from the front.
  std::deque<std::uint8_t> boardInput_;
  // Serial output gathered from the board until flushOutput() sends it as one event.
  std::string boardOutput_;
  std::string consoleText_; ///< what a console command of the debug console wrote
  // The run that run() starts next, set once its request has been answered.
  std::optional<Resume> pendingRun_;
  bool running_ = false;
  // Set by a pause request and returned by the poll callback; cleared when a run starts, so a
  // pause sent while nothing runs does not stop the next one.
  bool pauseAsked_ = false;
  bool stopOnEntry_ = false;
  // Ends the main loop: the client disconnected or its input closed.
  bool done_ = false;
  // No further run starts, but requests are still answered until done_ is set.
  bool ended_ = false;
  int exitCode_ = 0;
};

// --- Messages ------------------------------------------------------------------------------

std::optional<Json> Adapter::readMessage(int milliseconds) {
  // Returns the next whole message. The buffer is tried before standard input is read, so several
  // messages that arrived together come out one by one. A message is whole once header, blank line
  // and body are there: "Content-Length: 20" is 18 bytes, so 18 + 4 + 20 = 42 are needed. The time
  // limit applies to each read, not to the message.
  for (;;) {
    std::size_t headerEnd = input_.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      std::size_t length = 0;
      std::size_t at = input_.find("Content-Length:");
      // A length found beyond the header's end belongs to a body or a later message. Without one
      // the length stays 0, and the empty body is discarded below as no JSON.
      if (at != std::string::npos && at < headerEnd)
        length = std::strtoul(input_.c_str() + at + 15, nullptr, 10);
      if (input_.size() >= headerEnd + 4 + length) {
        std::string body = input_.substr(headerEnd + 4, length);
        // Erased before parsing, so that a body which is no JSON object is skipped and the loop
        // goes on with what follows it.
        input_.erase(0, headerEnd + 4 + length);
        // The last argument turns exceptions off; bad text gives a discarded value instead.
        Json message = Json::parse(body, nullptr, false);
        if (message.is_discarded() || !message.is_object())
          continue;
        return message;
      }
    }
    char buffer[4096];
    // No value means that nothing came in time, and a partial message stays in input_ for the next
    // call. Zero bytes mean the end of the input, which ends the session.
    std::optional<std::size_t> got = readStandardInputWithin(buffer, sizeof buffer, milliseconds);
    if (!got)
      return std::nullopt;
    if (*got == 0) {
      done_ = true;
      return std::nullopt;
    }
    input_.append(buffer, *got);
  }
}

// The board may print bytes that are not UTF-8, on which dump() would throw by default; here they
// are replaced. The header counts the bytes of the finished text, so it is built after the dump.
// The flush is needed because the client waits for each answer.
void Adapter::send(const Json& message) {
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string text = formatText("Content-Length: %zu\r\n\r\n", body.size()) + body;
  host_.writeOut(text.data(), text.size());
  host_.flushOut();
}

// request_seq carries the request's own number, by which the client pairs the answer with it.
void Adapter::respond(const Json& request, const Json& body) {
  send({{"seq", sequence_++},
        {"type", "response"},
        {"request_seq", integer(request, "seq")},
        {"success", true},
        {"command", textOf(request, "command")},
        {"body", body}});
}

// Reads the request only through integer() and textOf(), which tolerate wrong types, so that
// handle() can use it to answer a malformed request.
void Adapter::fail(const Json& request, const std::string& message) {
  send({{"seq", sequence_++},
        {"type", "response"},
        {"request_seq", integer(request, "seq")},
        {"success", false},
        {"command", textOf(request, "command")},
        {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
}

void Adapter::event(const std::string& name, const Json& body) {
  send({{"seq", sequence_++}, {"type", "event"}, {"event", name}, {"body", body}});
}

// Called at each poll and after each run, so output reaches the client in batches and before the
// event that reports the stop.
void Adapter::flushOutput() {
  if (boardOutput_.empty())
    return;
  event("output", {{"category", "stdout"}, {"output", boardOutput_}});
  boardOutput_.clear();
}

// --- The session ---------------------------------------------------------------------------

int Adapter::run() {
  while (!done_) {
    // A noted run goes before the next message. It is cleared before it starts, or the loop would
    // start it again after its stop.
    if (pendingRun_) {
      Resume how = *pendingRun_;
      pendingRun_.reset();
      resume(how);
      continue;
    }
    if (std::optional<Json> message = readMessage(idleMilliseconds))
      handle(*message);
  }
  return exitCode_;
}

// Runs the program as asked, answering the client between slices, and reports its stop.
void Adapter::resume(Resume how) {
  if (!program_ || ended_)
    return;
  Debugger& debugger = *program_->debugger;
  running_ = true;
  pauseAsked_ = false;
  // The debugger calls this between slices of the run. It sends the output so far, handles the
  // messages that have arrived, and returns true to interrupt the run. As running_ is set
  // meanwhile, handlers that ask stopped() refuse.
  debugger.setPoll([this]() {
    flushOutput();
    while (std::optional<Json> message = readMessage(pollMilliseconds))
      handle(*message);
    return pauseAsked_ || done_;
  });
  StopEvent stop = debugger.resume(how);
  running_ = false;
  flushOutput();
  // The client has gone, so there is no one to tell about the stop.
  if (done_)
    return;
  // The text is used only when the stop has no more specific reason of its own; see the last cases
  // of reportStop().
  reportStop(stop, how == Resume::Continue ? "breakpoint" : "step");
}

// Turns a stop into events. A program that is done gets its report, its exit code and the end of
// the session; other stops send one "stopped" event, after which the client can inspect the board
// or run on.
void Adapter::reportStop(const StopEvent& stop, const char* reason) {
  Board& board = *program_->board;
  std::string text = stopText(board, stop.reason);
  Json body = {{"threadId", threadId}, {"allThreadsStopped", true}};
  switch (stop.reason) {
  case StopReason::Until:
  case StopReason::Wai:
  case StopReason::MaxCycles:
    // The program is done: its report, then the end of the session.
    event("output", {{"category", "console"}, {"output", "zelk-sim: " + text + ".\n"}});
    exitCode_ = stopExitCode(stop.reason);
    ended_ = true;
    event("exited", {{"exitCode", exitCode_}});
    event("terminated");
    return;
  case StopReason::UndefinedOpcode:
  case StopReason::RomWrite:
    // The exit code is kept for run() to return, but the session stays open so that the client can
    // look at what went wrong. A later stop that has an exit code replaces it.
    exitCode_ = stopExitCode(stop.reason);
    body["reason"] = "exception";
    body["description"] = text;
    body["text"] = text;
    break;
  case StopReason::Breakpoint:
    body["reason"] = "breakpoint";
    // The client matches this with the id that breakpointBody() gave it.
    body["hitBreakpointIds"] = Json::array({stop.breakpoint});
    break;
  case StopReason::Watchpoint:
    body["reason"] = "data breakpoint";
    break;
  case StopReason::Interrupted:
    body["reason"] = "pause";
    break;
  case StopReason::None:
  case StopReason::Stepped:
    body["reason"] = reason;
    break;
  }
  event("stopped", body);
}

// True when the program stands still, as request needs; else answers that it does not.
bool Adapter::stopped(const Json& request) {
  // On false the request has already been answered, so the caller must return without a second
  // response. ended_ is not looked at: registers and memory can still be read after the program is
  // done.
  if (program_ && !running_)
    return true;
  fail(request, program_ ? "the program is running" : "no program is launched");
  return false;
}

// A request whose arguments are not of the types the protocol gives them is answered with
// what is wrong.
void Adapter::handle(const Json& request) {
  // Handlers use value() freely because of this catch: it throws when a key is there with another
  // type, as for a "condition" of 5.
  try {
    dispatch(request);
  } catch (const Json::exception& error) {
    fail(request, std::string("zelk-sim cannot read the request: ") + error.what());
  }
}

// Finds what to do by the command's name in three steps: handlers that answer for themselves,
// commands that start a run, and short ones answered in place. Messages that are no requests are
// dropped without an answer.
void Adapter::dispatch(const Json& request) {
  if (!request.contains("type") || request["type"] != "request")
    return;
  std::string command = textOf(request, "command");
  using Handler = void (Adapter::*)(const Json&);
  const std::pair<const char*, Handler> handlers[] = {
      {"initialize", &Adapter::initialize},
      {"launch", &Adapter::launch},
      {"setBreakpoints", &Adapter::setBreakpoints},
      {"setFunctionBreakpoints", &Adapter::setFunctionBreakpoints},
      {"setInstructionBreakpoints", &Adapter::setInstructionBreakpoints},
      {"stackTrace", &Adapter::stackTrace},
      {"variables", &Adapter::variables},
      {"setVariable", &Adapter::setVariable},
      {"evaluate", &Adapter::evaluate},
      {"readMemory", &Adapter::readMemory},
      {"writeMemory", &Adapter::writeMemory},
      {"disassemble", &Adapter::disassemble},
  };
  for (const auto& [name, handler] : handlers)
    if (command == name) {
      (this->*handler)(request);
      return;
    }
  const std::pair<const char*, Resume> runs[] = {
      {"continue", Resume::Continue},
      {"next", Resume::Over},
      {"stepIn", Resume::Line},
      {"stepOut", Resume::Finish},
  };
  for (const auto& [name, how] : runs)
    if (command == name) {
      if (!stopped(request))
        return;
      bool instruction = request.contains("arguments") &&
                         argumentsOf(request).value("granularity", "") == "instruction";
      // With a granularity of "instruction", next and stepIn move by one machine instruction
      // instead of a source line; continue and stepOut stay as they are.
      Resume chosen = how;
      if (instruction && how == Resume::Over)
        chosen = Resume::OverInstruction;
      if (instruction && how == Resume::Line)
        chosen = Resume::Instruction;
      // Answered before the run starts, because resume() returns only at the next stop. Setting
      // pendingRun_ also lets this handler return to run() first.
      respond(request,
              how == Resume::Continue ? Json{{"allThreadsContinued", true}} : Json::object());
      pendingRun_ = chosen;
      return;
    }
  // The client sends this after its breakpoints, so the program first runs here and not at launch.
  if (command == "configurationDone") {
    respond(request);
    if (!program_)
      return;
    // Nothing is scheduled in this case; the program waits at its start for a continue or a step.
    if (stopOnEntry_)
      event("stopped", {{"reason", "entry"}, {"threadId", threadId}, {"allThreadsStopped", true}});
    else
      pendingRun_ = Resume::Continue;
  } else if (command == "threads") {
    respond(request,
            {{"threads", Json::array({{{"id", threadId},
                                       {"name", program_ ? program_->inputs.settings.cpuName
                                                         : std::string("6800")}}})}});
  } else if (command == "pause") {
    // Only sets the flag. A run sees it when its poll callback returns, and reportStop() then
    // sends the "stopped" event.
    pauseAsked_ = true;
    respond(request);
  } else if (command == "scopes") {
    // The same two references serve every frame, since they show the registers as they are now.
    respond(request, {{"scopes", Json::array({{{"name", "Registers"},
                                               {"variablesReference", registersReference},
                                               {"presentationHint", "registers"},
                                               {"expensive", false}},
                                              {{"name", "Flags"},
                                               {"variablesReference", flagsReference},
                                               {"expensive", false}}})}});
  } else if (command == "setExceptionBreakpoints") {
    respond(request, {{"breakpoints", Json::array()}});
  } else if (command == "disconnect" || command == "terminate") {
    respond(request);
    // When the program has ended by itself, reportStop() has already sent "terminated".
    if (command == "terminate" && !ended_)
      event("terminated");
    // After a terminate the main loop goes on reading, so a following disconnect is still
    // answered.
    done_ = command == "disconnect" || done_;
    ended_ = true;
  } else {
    // Unknown requests are answered too, as a client may wait for each response.
    fail(request, "zelk-sim does not know the request " + command);
  }
}

// Tells the client which optional requests it may send. The first entry matters most: a client
// sends configurationDone only when it is announced, and that request is what starts the program.
void Adapter::initialize(const Json& request) {
  respond(request, {{"supportsConfigurationDoneRequest", true},
                    {"supportsFunctionBreakpoints", true},
                    {"supportsConditionalBreakpoints", true},
                    {"supportsHitConditionalBreakpoints", true},
                    {"supportsSetVariable", true},
                    {"supportsReadMemoryRequest", true},
                    {"supportsWriteMemoryRequest", true},
                    {"supportsDisassembleRequest", true},
                    {"supportsInstructionBreakpoints", true},
                    {"supportsSteppingGranularity", true},
                    {"supportsTerminateRequest", true},
                    {"supportsEvaluateForHovers", true}});
}

// The launch's arguments as the command line would give them.
SimOptions launchOptions(const Json& arguments) {
  SimOptions options;
  // Accepts strings and unsigned numbers, so a maxCycles of 5000 and of "5000" are the same; other
  // types count as missing. The contains() check comes first because operator[] on a constant
  // object requires the key to exist.
  auto text = [&](const char* name) {
    if (!arguments.contains(name))
      return std::string();
    const Json& value = arguments[name];
    return value.is_string()            ? value.get<std::string>()
           : value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                        : std::string();
  };
  options.program = text("program");
  options.dbg = text("debugFile");
  options.cpu = text("cpu");
  options.acia = text("acia");
  options.load = text("load");
  options.start = text("start");
  options.maxCycles = text("maxCycles");
  if (options.maxCycles.empty())
    options.maxCycles = "0";
  return options;
}

// Checks the arguments, reads the inputs and builds the board, all in a local Program. Since
// program_ is set only at the end, a launch that fails leaves the session as it was, and the
// client can launch again.
void Adapter::launch(const Json& request) {
  if (program_) {
    fail(request, "a program is launched already");
    return;
  }
  Json arguments = request.value("arguments", Json::object());
  SimOptions options = launchOptions(arguments);
  auto stopOnEntry = arguments.find("stopOnEntry");
  if (stopOnEntry != arguments.end() && !stopOnEntry->is_boolean()) {
    fail(request, "stopOnEntry is true or false");
    return;
  }
  if (options.program.empty()) {
    fail(request, "launch needs the program");
    return;
  }
  // The debug file beside the program, when there is one.
  if (options.dbg.empty()) {
    // For a program "game.s19" this looks for "game.dbg" in the same directory.
    std::string name = std::filesystem::path(options.program).replace_extension(".dbg").string();
    if (host_.openRead(name) != nullptr)
      options.dbg = name;
  }
  auto program = std::make_unique<Program>();
  // A fault here ends the launch before a board exists; its text goes to the client.
  if (std::optional<SimFault> fault = readInputs(host_, options, program->inputs)) {
    fail(request, "zelk-sim: " + fault->text + ".");
    return;
  }
  program->io = std::make_unique<BoardIo>(host_, false);
  program->io->setOutput([this](std::uint8_t byte) { boardOutput_ += static_cast<char>(byte); });
  // An empty queue answers NotYet, since the client may still send a line later.
  program->io->setInput([this](std::uint8_t& byte) {
    if (boardInput_.empty())
      return InputByte::NotYet;
    byte = boardInput_.front();
    boardInput_.pop_front();
    return InputByte::Read;
  });
  program->board = std::make_unique<Board>(program->inputs.settings.processor, *program->io);
  setUpBoard(*program->board, program->inputs.settings, program->inputs.image);
  resetBoard(*program->board, program->inputs.settings.start);
  // Without a debug file the map is empty, and the debugger gets a null pointer in place of the
  // debug information.
  program->map =
      options.dbg.empty()
          ? std::make_unique<SourceMap>()
          : std::make_unique<SourceMap>(program->inputs.info, program->inputs.image.loaded.get());
  program->debugger = std::make_unique<Debugger>(
      *program->board, *program->map, options.dbg.empty() ? nullptr : &program->inputs.info);
  // Empty when there is no debug file; sourcePath() then does not use it.
  program->debugDirectory = std::filesystem::path(options.dbg).parent_path().string();
  program->console =
      std::make_unique<DebugConsole>(*program->debugger, host_, program->debugDirectory,
                                     [this](const std::string& text) { consoleText_ += text; });
  // Moving the unique_ptr does not move the Program itself, so the references its parts were given
  // stay valid.
  program_ = std::move(program);
  stopOnEntry_ = stopOnEntry != arguments.end() && stopOnEntry->get<bool>();
  respond(request);
  // Asks the client for its breakpoints. It comes after program_ is set because the breakpoint
  // requests are refused without one.
  event("initialized");
}

// --- Sources and breakpoints ---------------------------------------------------------------

// The path of a line's file for the client: absolute, found as the debug file names it (from
// the working directory) or beside the debug file.
std::optional<std::string> Adapter::sourcePath(int line) const {
  // A negative line is how the map's lookups say that an address has no source line.
  if (line < 0)
    return std::nullopt;
  std::filesystem::path name = program_->map->fileName(line);
  std::error_code error;
  // With the debug file in /p/out and a name of "../src/a.s" not found from the working directory,
  // the result is /p/src/a.s once the ".." is resolved. The error_code keeps the file system calls
  // from throwing, which handle() would not catch.
  if (!name.is_absolute() && !std::filesystem::exists(name, error) &&
      !program_->debugDirectory.empty())
    name = std::filesystem::path(program_->debugDirectory) / name;
  return std::filesystem::absolute(name, error).lexically_normal().string();
}

// Gives a null value when the line has no path; callers here ask only for lines of 0 or more.
Json Adapter::sourceOf(int line) const {
  std::optional<std::string> path = sourcePath(line);
  if (!path)
    return Json();
  return {{"name", std::filesystem::path(*path).filename().string()}, {"path", *path}};
}

// The debug file's name of the file the client calls clientPath.
std::optional<std::string> Adapter::debugName(const std::string& clientPath) const {
  // Looks through the lines of the map. A file whose full path matches wins at once; otherwise the
  // first one with the same file name is used, which helps when the sources were moved since the
  // build. The result is spelled as in the debug file, because the debugger's resolve() is given
  // that name.
  std::error_code error;
  // weakly_canonical follows links and also accepts a path that does not exist, so two spellings
  // of one file compare equal.
  std::filesystem::path wanted =
      std::filesystem::weakly_canonical(std::filesystem::path(clientPath), error);
  const std::vector<DebugLine>& lines = program_->map->lines();
  std::optional<std::string> byName;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    int line = static_cast<int>(at);
    std::optional<std::string> path = sourcePath(line);
    if (path && std::filesystem::weakly_canonical(*path, error) == wanted)
      return program_->map->fileName(line);
    if (!byName && std::filesystem::path(program_->map->fileName(line)).filename() ==
                       std::filesystem::path(clientPath).filename())
      byName = program_->map->fileName(line);
  }
  return byName;
}

// Shared by the three kinds of breakpoint; location is the text kept for it. The returned number
// is also the id the client sees.
int Adapter::addBreakpoint(const Json& wanted, std::uint16_t address, const std::string& location) {
  std::string condition = wanted.value("condition", "");
  int number = program_->debugger->addBreakpoint(address, location, condition, false);
  // A hit condition of N stops at the Nth hit.
  std::string hits = wanted.value("hitCondition", "");
  // A hit condition of "3" sets ignore to 2, so two hits pass. A text that is no number, or 0,
  // leaves the count alone; the check for 0 also keeps the subtraction from wrapping.
  if (std::optional<std::uint64_t> count = parseNumber(hits); count && *count > 0)
    program_->debugger->breakpoint(number)->ignore = static_cast<std::uint32_t>(*count - 1);
  return number;
}

// Reports the line that the address belongs to, which may differ from the one the client asked
// for, so that the client can move its mark there.
Json Adapter::breakpointBody(int number, std::uint16_t address) const {
  Json body = {{"id", number}, {"verified", true}, {"instructionReference", reference(address)}};
  int line = program_->map->lineAt(address);
  if (line >= 0) {
    body["line"] = program_->map->lines()[static_cast<std::size_t>(line)].line;
    body["source"] = sourceOf(line);
  }
  return body;
}

// Each breakpoint request carries the full new set for its kind or file, so the old set is deleted
// first. The list is emptied with it, or the next request would delete the same numbers again.
void Adapter::clearBreakpoints(std::vector<int>& numbers) {
  for (int number : numbers)
    program_->debugger->deleteBreakpoint(number);
  numbers.clear();
}

// Replaces the breakpoints of one source file and leaves those of other files alone. It does not
// ask stopped(), so breakpoints can change during a run.
void Adapter::setBreakpoints(const Json& request) {
  if (!program_) {
    fail(request, "no program is launched");
    return;
  }
  Json arguments = request.value("arguments", Json::object());
  std::string path = arguments.value("source", Json::object()).value("path", "");
  // A path seen for the first time gets an empty list here. It is a reference, so the numbers
  // added below are stored in the program.
  std::vector<int>& numbers = program_->sourceBreakpoints[path];
  clearBreakpoints(numbers);
  std::optional<std::string> file = debugName(path);
  Json result = Json::array();
  for (const Json& wanted : arguments.value("breakpoints", Json::array())) {
    // The message for when debugName() found no file; resolve() is handed the same string for a
    // fault of its own.
    std::string fault = "the debug file has no line of " + path;
    std::optional<std::uint16_t> address;
    if (!wanted.contains("line") || !wanted["line"].is_number_integer())
      fault = "a breakpoint of a source needs its line";
    else if (file)
      address =
          program_->debugger->resolve(*file + ":" + std::to_string(integer(wanted, "line")), fault);
    if (!address) {
      // A breakpoint that fails still gets an entry, because the client matches the results to its
      // list by position.
      result.push_back(
          {{"verified", false}, {"message", fault}, {"line", integer(wanted, "line")}});
      continue;
    }
    // address is set only when file has a value, so reading *file is valid here.
    int number =
        addBreakpoint(wanted, *address, *file + ":" + std::to_string(integer(wanted, "line")));
    numbers.push_back(number);
    result.push_back(breakpointBody(number, *address));
  }
  respond(request, {{"breakpoints", result}});
}

// Works like setBreakpoints with one list for the whole program; the name is handed to the
// debugger's resolve(), whose fault becomes the message.
void Adapter::setFunctionBreakpoints(const Json& request) {
  if (!program_) {
    fail(request, "no program is launched");
    return;
  }
  clearBreakpoints(program_->functionBreakpoints);
  Json result = Json::array();
  for (const Json& wanted : argumentsOf(request).value("breakpoints", Json::array())) {
    std::string name = wanted.value("name", "");
    std::string fault;
    std::optional<std::uint16_t> address = program_->debugger->resolve(name, fault);
    if (!address) {
      result.push_back({{"verified", false}, {"message", fault}});
      continue;
    }
    int number = addBreakpoint(wanted, *address, name);
    program_->functionBreakpoints.push_back(number);
    result.push_back(breakpointBody(number, *address));
  }
  respond(request, {{"breakpoints", result}});
}

void Adapter::setInstructionBreakpoints(const Json& request) {
  if (!program_) {
    fail(request, "no program is launched");
    return;
  }
  clearBreakpoints(program_->instructionBreakpoints);
  Json result = Json::array();
  for (const Json& wanted : argumentsOf(request).value("breakpoints", Json::array())) {
    std::optional<std::uint32_t> base = parseReference(wanted.value("instructionReference", ""));
    if (!base) {
      result.push_back({{"verified", false}, {"message", "not an address"}});
      continue;
    }
    // The sum wraps within 16 bits: 0xfffe with an offset of 4 gives 0x0002, and 0x0001 with -2
    // gives 0xffff.
    auto address = static_cast<std::uint16_t>(*base + integer(wanted, "offset"));
    int number = addBreakpoint(wanted, address, reference(address));
    program_->instructionBreakpoints.push_back(number);
    result.push_back(breakpointBody(number, address));
  }
  respond(request, {{"breakpoints", result}});
}

// --- Looking at the program ----------------------------------------------------------------

void Adapter::stackTrace(const Json& request) {
  // Walking the stack needs registers and memory that hold still, so this is refused during a run.
  if (!stopped(request))
    return;
  std::vector<Frame> frames = program_->debugger->backtrace();
  Json result = Json::array();
  for (std::size_t at = 0; at < frames.size(); ++at) {
    const Frame& frame = frames[at];
    std::string name = program_->debugger->labelName(frame.pc);
    // A frame without a label is named by its address, such as "$e012".
    if (name.empty())
      name = formatText("$%04x", frame.pc);
    // The debugger marks frames it is not sure of; they are named so and drawn faintly through the
    // "subtle" hint.
    if (frame.guess)
      name += " (a guess)";
    // Line and column 0 stand for a frame without source, and are replaced below when the map
    // knows the line.
    Json item = {{"id", at},
                 {"name", name},
                 {"line", 0},
                 {"column", 0},
                 {"instructionPointerReference", reference(frame.pc)}};
    int line = program_->map->lineAt(frame.pc);
    if (line >= 0) {
      item["source"] = sourceOf(line);
      item["line"] = program_->map->lines()[static_cast<std::size_t>(line)].line;
      item["column"] = 1;
    }
    if (frame.guess)
      item["presentationHint"] = "subtle";
    result.push_back(item);
  }
  respond(request, {{"stackFrames", result}, {"totalFrames", result.size()}});
}

void Adapter::variables(const Json& request) {
  if (!stopped(request))
    return;
  // A reference other than the two from the scopes request gives an empty list.
  int which = argumentsOf(request).value("variablesReference", 0);
  const Registers& r = program_->board->regs;
  Json result = Json::array();
  if (which == registersReference) {
    // In the order of registerNames. d is a and b joined: a = 0x12 and b = 0x34 give 0x1234.
    const unsigned values[] = {r.a,  r.b, static_cast<unsigned>(r.a << 8 | r.b), r.x, r.sp,
                               r.pc, r.cc};
    for (std::size_t at = 0; at < std::size(registerNames); ++at) {
      bool word = at >= 2 && at <= 5;
      Json item = {{"name", registerNames[at]},
                   {"value", formatText(word ? "$%04x" : "$%02x", values[at])},
                   {"type", word ? "word" : "byte"},
                   {"variablesReference", 0}};
      // x, sp and pc can hold addresses, so the client may open memory at them; d is a word too
      // but gets no reference.
      if (at >= 3 && at <= 5)
        item["memoryReference"] = reference(values[at]);
      result.push_back(item);
    }
  } else if (which == flagsReference) {
    // Bit 0 of the loop tests 0x20, the H flag, and bit 5 tests 0x01, the C flag.
    for (int bit = 0; bit < 6; ++bit)
      result.push_back({{"name", std::string(1, flagNames[bit])},
                        {"value", (r.cc & (0x20 >> bit)) != 0 ? "1" : "0"},
                        {"variablesReference", 0}});
  }
  respond(request, {{"variables", result}});
}

void Adapter::setVariable(const Json& request) {
  if (!stopped(request))
    return;
  Json arguments = argumentsOf(request);
  std::string name = textOf(arguments, "name");
  if (name.empty()) {
    fail(request, "setVariable needs a name");
    return;
  }
  // A flag is assigned as a part of cc: "Z" from the flags scope becomes "cc.z". Names from the
  // registers scope are passed on as they are.
  std::string target =
      integer(arguments, "variablesReference") == flagsReference
          ? "cc." +
                std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))))
          : name;
  std::string fault;
  // The new value is evaluated as an expression, so it need not be a plain number.
  std::optional<std::int32_t> value =
      program_->debugger->evaluate(arguments.value("value", ""), fault);
  if (!value) {
    fail(request, fault);
    return;
  }
  if (std::optional<std::string> refused = program_->debugger->assign(target, *value)) {
    fail(request, *refused);
    return;
  }
  // Read back from the target instead of echoing the input, so the client shows what is stored.
  // Two digits are the least width: 0x1234 is shown as "$1234".
  std::string shown =
      program_->debugger->evaluate(target, fault).has_value()
          ? formatText("$%02x", static_cast<unsigned>(*program_->debugger->evaluate(target, fault)))
          : std::string();
  respond(request, {{"value", shown}});
}

// In the debug console a line goes to the board's serial input, ended by a carriage return;
// a line that starts with ':' is a command of zelk-sim's debugger (":print a", ":x/16 $80").
// Watches and hovers are expressions.
void Adapter::evaluate(const Json& request) {
  Json arguments = request.value("arguments", Json::object());
  std::string expression = arguments.value("expression", "");
  std::string context = arguments.value("context", "");
  // Input for the board is taken without asking stopped(), because a running program is the one
  // that reads it. An empty line sends just the carriage return.
  if (context == "repl" && (expression.empty() || expression[0] != ':')) {
    for (char c : expression)
      boardInput_.push_back(static_cast<std::uint8_t>(c));
    boardInput_.push_back('\r');
    respond(request, {{"result", ""}, {"variablesReference", 0}});
    return;
  }
  if (!stopped(request))
    return;
  if (context == "repl") {
    // The console's callback appends to this string, so text of an earlier command must go first.
    consoleText_.clear();
    program_->console->execute(expression.substr(1));
    respond(request, {{"result", consoleText_}, {"variablesReference", 0}});
    return;
  }
  std::string fault;
  std::optional<std::int32_t> value = program_->debugger->evaluate(expression, fault);
  if (!value) {
    fail(request, fault);
    return;
  }
  // Shows both forms: 42 gives "42 ($2a)", and -1 gives "-1 ($ffffffff)".
  respond(request, {{"result", formatText("%d ($%x)", *value, static_cast<unsigned>(*value))},
                    {"variablesReference", 0}});
}

void Adapter::readMemory(const Json& request) {
  if (!stopped(request))
    return;
  Json arguments = argumentsOf(request);
  std::optional<std::uint32_t> base = parseReference(arguments.value("memoryReference", ""));
  if (!base) {
    fail(request, "not an address: " + arguments.value("memoryReference", ""));
    return;
  }
  // Computed in 64 bits, so that a large offset or count cannot overflow.
  std::int64_t first = static_cast<std::int64_t>(*base) + integer(arguments, "offset");
  std::int64_t count = integer(arguments, "count");
  // Memory is 64 KiB: what lies outside it cannot be read.
  std::int64_t start = std::max<std::int64_t>(first, 0);
  // From 0xfff0, a count of 32 ends at 0x10000: 16 bytes are sent and 16 reported as unreadable.
  // From address 0 with an offset of -4 and a count of 8, start is 0 and end is 4. A negative
  // count reads nothing.
  std::int64_t end = std::min<std::int64_t>(first + std::max<std::int64_t>(count, 0), 0x10000);
  std::string bytes;
  for (std::int64_t at = start; at < end; ++at)
    bytes += static_cast<char>(program_->board->peek(static_cast<std::uint16_t>(at)));
  respond(request, {{"address", reference(static_cast<std::uint32_t>(start))},
                    {"data", toBase64(bytes)},
                    {"unreadableBytes", std::max<std::int64_t>(count - (end - start), 0)}});
}

void Adapter::writeMemory(const Json& request) {
  if (!stopped(request))
    return;
  Json arguments = argumentsOf(request);
  std::optional<std::uint32_t> base = parseReference(arguments.value("memoryReference", ""));
  std::optional<std::string> bytes = fromBase64(arguments.value("data", ""));
  // Both are checked before the first byte is stored, so bad data changes nothing.
  if (!base || !bytes) {
    fail(request, "writeMemory needs an address and base64 data");
    return;
  }
  std::int64_t first = static_cast<std::int64_t>(*base) + integer(arguments, "offset");
  // Stops at the first byte outside memory: four bytes at 0xfffe store two, and a start below 0
  // stores none. The count is sent back so that the client knows how far it got.
  std::size_t written = 0;
  for (; written < bytes->size() && first + static_cast<std::int64_t>(written) < 0x10000 &&
         first + static_cast<std::int64_t>(written) >= 0;
       ++written)
    program_->board->ram[static_cast<std::size_t>(first) + written] =
        static_cast<std::uint8_t>((*bytes)[written]);
  respond(request, {{"bytesWritten", written}});
}

// The length of the instruction at address.
std::uint8_t lengthAt(const Board& board, std::uint32_t address) {
  // Three bytes are the longest instruction. Near the top of memory the address wraps, so at
  // 0xffff the second byte comes from 0x0000.
  std::uint8_t bytes[3];
  for (unsigned at = 0; at < 3; ++at)
    bytes[at] = board.peek(static_cast<std::uint16_t>(address + at));
  return zelk::disassemble(board.processor, bytes, static_cast<std::uint16_t>(address)).length;
}

// The addresses of count instructions from the one skip instructions after target (before it,
// for a negative skip); 0x10000 for one that cannot be found. Those before the target are found
// by walking forward from far enough back (three bytes an instruction at most), from the first
// of three starting points whose walk lands on the target.
std::vector<std::uint32_t> instructionStarts(const Board& board, std::uint32_t target, int skip,
                                             int count) {
  std::vector<std::uint32_t> starts;
  if (skip < 0) {
    // For a target of 0x1000 and a skip of -2, back is 6 and the walks start at 0x0ffa, 0x0ffb and
    // 0x0ffc until one lands on 0x1000.
    std::uint32_t back = static_cast<std::uint32_t>(-skip) * 3;
    std::uint32_t from = target > back ? target - back : 0;
    std::vector<std::uint32_t> walk;
    for (std::uint32_t first = from; first < from + 3 && first <= target; ++first) {
      walk.clear();
      std::uint32_t at = first;
      for (; at < target; at += lengthAt(board, at))
        walk.push_back(at);
      // Leaves with the walk intact; one that overshot the target is cleared, and if none lands
      // the list stays empty.
      if (at == target)
        break;
      walk.clear();
    }
    // Only the addresses nearest the target are kept: a walk of 0x0ffa, 0x0ffc and 0x0ffd with a
    // skip of -2 keeps the last two. When the walk is too short, the front is filled with 0x10000,
    // so the target still falls at its proper row.
    std::size_t keep = std::min<std::size_t>(walk.size(), static_cast<std::size_t>(-skip));
    starts.assign(static_cast<std::size_t>(-skip) - keep, 0x10000);
    starts.insert(starts.end(), walk.end() - static_cast<std::ptrdiff_t>(keep), walk.end());
    // The part before the target is done, so the forward walk below begins at the target itself.
    skip = 0;
  }
  std::uint32_t at = target;
  for (int skipped = 0; skipped < skip && at < 0x10000; ++skipped)
    at += lengthAt(board, at);
  // Past the end of memory, at stops moving and is repeated. It may be a little above 0x10000, as
  // after a three-byte instruction at 0xffff, so the caller tests with >= and not for equality.
  while (static_cast<int>(starts.size()) < count) {
    starts.push_back(at);
    if (at < 0x10000)
      at += lengthAt(board, at);
  }
  // Cuts the list when it reaches back further than was asked for: a skip of -10 with a count of 4
  // keeps the first four.
  starts.resize(static_cast<std::size_t>(count));
  return starts;
}

void Adapter::disassemble(const Json& request) {
  if (!stopped(request))
    return;
  Json arguments = argumentsOf(request);
  std::optional<std::uint32_t> base = parseReference(textOf(arguments, "memoryReference"));
  if (!base) {
    fail(request, "not an address");
    return;
  }
  Board& board = *program_->board;
  // Unlike in readMemory, an offset wraps around within the 64 KiB here.
  auto target = static_cast<std::uint32_t>(*base + integer(arguments, "offset")) & 0xffff;
  // The limits bound the walks, and they keep the negation of skip in instructionStarts from
  // overflowing.
  int skip = std::clamp(integer(arguments, "instructionOffset"), -4096, 0x10000);
  int count = std::clamp(integer(arguments, "instructionCount"), 0, 4096);
  Json result = Json::array();
  for (std::uint32_t address : instructionStarts(board, target, skip, count)) {
    // A row is sent even without an instruction, because the client expects exactly as many as it
    // asked for.
    if (address >= 0x10000) {
      result.push_back(
          {{"address", "0x10000"}, {"instruction", ""}, {"presentationHint", "invalid"}});
      continue;
    }
    std::uint8_t bytes[3];
    for (unsigned offset = 0; offset < 3; ++offset)
      bytes[offset] = board.peek(static_cast<std::uint16_t>(address + offset));
    // The namespace is needed: inside the class, the plain name means this member function.
    Disassembly code =
        zelk::disassemble(board.processor, bytes, static_cast<std::uint16_t>(address));
    std::string hex;
    for (int offset = 0; offset < code.length; ++offset)
      hex += formatText(offset == 0 ? "%02x" : " %02x", bytes[offset]);
    Json item = {
        {"address", reference(address)}, {"instructionBytes", hex}, {"instruction", code.text}};
    int label = program_->map->labelAt(static_cast<std::uint16_t>(address));
    // The label is used only when it lies exactly at this address, so a label further back does
    // not name the instructions after it.
    if (label >= 0 && program_->map->labels()[static_cast<std::size_t>(label)].address == address)
      item["symbol"] = program_->map->labels()[static_cast<std::size_t>(label)].name;
    int line = program_->map->lineAt(static_cast<std::uint16_t>(address));
    if (line >= 0) {
      item["location"] = sourceOf(line);
      item["line"] = program_->map->lines()[static_cast<std::size_t>(line)].line;
    }
    result.push_back(item);
  }
  respond(request, {{"instructions", result}});
}

} // namespace

// Blocks until the client disconnects or its input ends, then returns the exit code of the
// program's last stop that had one, or 0.
int runDebugAdapter(Host& host) { return Adapter(host).run(); }

} // namespace zelk
