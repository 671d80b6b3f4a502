// An input is one whole assembly, run in-process on a memory host.
//
// Input layout: a header of eight bytes that chooses the command line and the faults of the
// host (and may take more arguments from the first source line), then the main source, then up
// to three include files, separated by the byte 0x1E (a control byte the source reader drops, so
// no source text needs it). The third include file may be an object file (.bin, .s19, .hex); it
// is the last part, so a binary image may hold any byte. Missing header bytes count as 0, so any
// input is a valid case.
//
// The rules every run must keep, besides those of the sanitizers:
//   - the exit code is one of 0, 1, 2, 3, 4 (127, an internal error, is a finding);
//   - a failed write never ends in exit code 0;
//   - a run that fails leaves an earlier object file as it was, and no object at all where
//     there was none, nor a dependency file (unless arguments taken from the input may have
//     renamed the outputs);
//   - no file is left half written: nothing stays in the memory host's files being written.
#include "fuzz_case.h"

#include "driver/run.h"
#include "host/memory_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>

namespace zelk::fuzz {

namespace {

constexpr char partSeparator = 0x1e;
constexpr std::size_t headerSize = 8;
// A source may ask for exponential work: a file that includes itself twice, a macro that invokes
// itself twice, each down to the 21 input levels. That is the source's doing, not a fault, and
// it would hide the faults behind timeouts; so a run that opens more files or writes more bytes
// than these budgets is stopped through the host and the case dropped. (The memory host also
// keeps every byte the run writes.)
constexpr std::size_t outputBudget = 512u << 10;
constexpr int openBudget = 4000;

constexpr const char* sourceName = "prog.zlk";

// Thrown by the host when the run has gone over a budget; caught by runCase only.
struct BudgetExceeded {};

// An output that forwards to the memory host's file (inner) and fails once budget bytes are
// written, telling its owner.
class FailingOutput final : public OutputFile {
public:
  FailingOutput(std::size_t budget, bool& failed) : budget_(budget), failed_(failed) {}

  void write(const char* data, std::size_t size) override {
    if (broken_)
      return;
    if (size > budget_) {
      inner->write(data, budget_);
      budget_ = 0;
      broken_ = size > 0;
      failed_ = failed_ || broken_;
      return;
    }
    budget_ -= size;
    inner->write(data, size);
  }

  bool close() override { return inner->close() && !broken_; }
  bool commit() override { return !broken_ && inner->commit(); }

  std::unique_ptr<OutputFile> inner;

private:
  std::size_t budget_;
  bool broken_ = false;
  bool& failed_;
};

// An output that counts what is written to its file (inner) against the budget of the run.
class BudgetedOutput final : public OutputFile {
public:
  explicit BudgetedOutput(std::size_t& used) : used_(used) {}

  void write(const char* data, std::size_t size) override {
    used_ += size;
    if (used_ > outputBudget)
      throw BudgetExceeded{};
    inner->write(data, size);
  }

  bool close() override { return inner->close(); }
  bool commit() override { return inner->commit(); }

  std::unique_ptr<OutputFile> inner;

private:
  std::size_t& used_;
};

// The memory host with the faults of a case: a failing output, an uncreatable name, a source
// that is gone when pass 2 opens it, and a budget on everything written.
class FaultHost final : public MemoryHost {
public:
  explicit FaultHost(const Case& c) : case_(c) {}

  void writeOut(const char* data, std::size_t size) override {
    spend(size);
    MemoryHost::writeOut(data, size);
  }

  void writeErr(const char* data, std::size_t size) override {
    spend(size);
    MemoryHost::writeErr(data, size);
  }

  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    if (++opens_ > openBudget)
      throw BudgetExceeded{};
    // The run opens the main source to find it, then once in each pass.
    if (case_.sourceVanishes && ::strcasecmp(name.c_str(), sourceName) == 0 && ++sourceOpens >= 3)
      return nullptr;
    return MemoryHost::openRead(name);
  }

  std::unique_ptr<OutputFile> create(const std::string& name) override {
    if (!case_.uncreatableName.empty() && name == case_.uncreatableName)
      return nullptr;
    // The wrappers come first, so that running out of memory for them creates no file.
    std::unique_ptr<FailingOutput> failing;
    if (!case_.faultName.empty() && name == case_.faultName)
      failing = std::make_unique<FailingOutput>(case_.faultAfter, writeFailed);
    auto budgeted = std::make_unique<BudgetedOutput>(used_);
    std::unique_ptr<OutputFile> file = MemoryHost::create(name);
    if (file == nullptr)
      return nullptr;
    if (failing != nullptr) {
      failing->inner = std::move(file);
      file = std::move(failing);
    }
    budgeted->inner = std::move(file);
    return budgeted;
  }

  bool writeFailed = false;
  int sourceOpens = 0;

private:
  void spend(std::size_t size) {
    used_ += size;
    if (used_ > outputBudget)
      throw BudgetExceeded{};
  }

  const Case& case_;
  std::size_t used_ = 0;
  int opens_ = 0;
};

std::uint8_t headerByte(const std::uint8_t* data, std::size_t size, std::size_t index) {
  return index < size ? data[index] : 0;
}

// Splits the body into the main source and at most three include files.
std::vector<std::string> splitParts(std::string_view body) {
  std::vector<std::string> parts;
  while (parts.size() < 3) {
    std::size_t at = body.find(partSeparator);
    if (at == std::string_view::npos)
      break;
    parts.emplace_back(body.substr(0, at));
    body.remove_prefix(at + 1);
  }
  parts.emplace_back(body);
  return parts;
}

constexpr const char* objectExtensions[] = {".bin", ".s19", ".hex"};

} // namespace

Case makeCase(const std::uint8_t* data, std::size_t size) {
  std::uint8_t flags = headerByte(data, size, 0);
  std::uint8_t more = headerByte(data, size, 1);
  std::uint8_t output = headerByte(data, size, 2);
  std::uint8_t pageLength = headerByte(data, size, 3);
  std::uint8_t pageWidth = headerByte(data, size, 4);
  std::uint8_t files = headerByte(data, size, 5);
  std::uint8_t faults = headerByte(data, size, 6);
  std::uint8_t faultBytes = headerByte(data, size, 7);

  Case c;
  std::vector<std::string>& args = c.arguments;
  const char* simple[] = {"-c", "-g", "-u", "-t", "-m", "-p", "-i", "-n"};
  for (int bit = 0; bit < 8; ++bit)
    if ((flags & (1u << bit)) != 0)
      args.emplace_back(simple[bit]);
  if ((more & 0x01) != 0)
    args.emplace_back("-q");
  if ((more & 0x02) != 0)
    args.emplace_back("-v");
  if ((more & 0x04) != 0)
    args.emplace_back("-z");
  if ((more & 0x08) != 0)
    args.emplace_back("-DFOO=0x10");
  if ((more & 0x10) != 0) {
    args.emplace_back("-D");
    args.emplace_back("-dBAR");
  }
  if ((more & 0x20) != 0)
    args.emplace_back("-Ilib");
  if ((more & 0x40) != 0)
    args.emplace_back("--motorola");
  c.checkDeterminism = (more & 0x80) != 0;

  // Object format: the default, -s, -s2 or -s7 (binary again).
  int format = 0;
  switch (output & 0x03) {
  case 1:
    args.emplace_back("-s");
    format = 1;
    break;
  case 2:
    args.emplace_back("-s2");
    format = 2;
    break;
  case 3:
    args.emplace_back("-s7");
    break;
  default:
    break;
  }
  // The listing: default name, a given name (with -l at the end for a pass-2 listing), standard
  // output, or a combined argument that raises the level twice.
  switch ((output >> 2) & 0x03) {
  case 1:
    args.emplace_back("-lout.lst");
    c.listingName = "out.lst";
    break;
  case 2:
    args.emplace_back("-l-");
    break;
  case 3:
    args.emplace_back("-vl");
    args.emplace_back("-l");
    c.listingName = "prog.lst";
    break;
  default:
    c.listingName = "prog.lst";
    break;
  }
  // The object: derived, named, or "nul".
  switch ((output >> 4) & 0x03) {
  case 1:
    args.emplace_back("-oout.obj");
    c.objectName = "out.obj";
    break;
  case 2:
    args.emplace_back("-oNUL");
    c.objectName = "NUL";
    break;
  default:
    c.objectName = std::string("prog") + objectExtensions[format];
    break;
  }
  // -x alone, or with a digit that enables (1..5) or disables (0, 6..9) the extensions.
  if ((output & 0x40) != 0)
    args.emplace_back((output & 0x80) != 0 ? "-x" : "-x" + std::to_string(pageWidth % 10));
  if (pageLength == 255)
    args.emplace_back("-h");
  else if (pageLength != 0)
    args.emplace_back("-h" + std::to_string(pageLength - 1));
  if (pageWidth == 255)
    args.emplace_back("-w");
  else if (pageWidth != 0)
    args.emplace_back("-w" + std::to_string(pageWidth));
  if ((flags & 0x02) != 0) {
    std::string stem = c.objectName.substr(0, c.objectName.rfind('.'));
    c.debugName = stem + ".dbg";
  }

  // Faults of the host.
  const std::string* outputs[] = {&c.listingName, &c.objectName, &c.debugName};
  int target = (faults & 0x0f) % 10;
  if (target >= 1 && target <= 3) {
    c.faultName = *outputs[target - 1];
    c.faultIsDevice = true;
  } else if (target >= 4 && target <= 6) {
    c.faultName = *outputs[target - 4];
    c.faultAfter = static_cast<std::size_t>(faultBytes) * 16;
  } else if (target >= 7 && target <= 9) {
    c.uncreatableName = *outputs[target - 7];
  }
  c.keepsEarlierObject = (faults & 0x10) != 0;
  c.sourceVanishes = (faults & 0x20) != 0;
  if ((faults & 0x40) != 0)
    args.emplace_back("-v");
  if ((faults & 0x80) != 0) {
    args.insert(args.end(), {"--diagnostics=gnu", "--color=always", "--deps", "prog.d"});
    c.writesDependencies = true;
  }

  std::string_view body(reinterpret_cast<const char*>(data) + std::min(size, headerSize),
                        size - std::min(size, headerSize));
  std::vector<std::string> parts = splitParts(body);
  if ((files & 0x08) != 0) {
    // The first line of the main source holds more arguments, separated by blanks.
    std::string& source = parts[0];
    std::size_t end = std::min(source.find('\n'), source.size());
    std::string line = source.substr(0, end);
    source.erase(0, std::min(end + 1, source.size()));
    for (std::size_t at = 0; at < line.size();) {
      std::size_t next = std::min(line.find(' ', at), line.size());
      if (next > at)
        args.emplace_back(line.substr(at, next - at));
      at = next + 1;
    }
    c.rawArguments = true;
  }
  c.files[sourceName] = parts[0];
  if (parts.size() > 1)
    c.files["inc1.zlk"] = parts[1];
  if (parts.size() > 2)
    c.files["lib/inc2.asm"] = parts[2];
  if (parts.size() > 3) {
    // The third include: a source file, or an object file of one of the three kinds.
    int kind = files & 0x03;
    std::string name = kind == 0 ? "inc3.s" : std::string("inc3") + objectExtensions[kind - 1];
    c.files[name] = parts[3];
  }
  if (c.keepsEarlierObject && !c.objectName.empty())
    c.files[c.objectName] = previousObject;
  args.emplace_back((files & 0x04) != 0 ? "PROG" : "prog");
  return c;
}

bool runCase(const Case& c, Outcome& outcome, const RunHooks& hooks, Paths paths) {
  FaultHost host(c);
  host.files = c.files;
  host.directories.insert("lib");
  // A full device takes no byte; a failing regular file takes some and then fails.
  if (c.faultIsDevice)
    host.devices.insert(c.faultName);
  host.variables["INCLUDE"] = "lib";
  std::vector<std::string> arguments = c.arguments;
  if (hooks.start != nullptr)
    hooks.start();
  try {
    outcome.exitCode = zelk::runAssembler(host, arguments, paths);
  } catch (const BudgetExceeded&) {
    if (hooks.end != nullptr)
      hooks.end();
    return false;
  }
  if (hooks.end != nullptr)
    hooks.end();
  outcome.out = std::move(host.out);
  outcome.err = std::move(host.err);
  outcome.files = std::move(host.files);
  outcome.deviceData = std::move(host.deviceData);
  outcome.writing = std::move(host.writing);
  outcome.writeFailed = host.writeFailed;
  return true;
}

void fail(const char* what) {
  std::fprintf(stderr, "zelk_fuzz: %s\n", what);
  std::abort();
}

void checkOutcome(const Case& c, const Outcome& outcome) {
  int code = outcome.exitCode;
  if (code == 127)
    fail("internal error");
  if (code != 0 && code != 1 && code != 2 && code != 3 && code != 4)
    fail("unexpected exit code");
  if (code == 0 && outcome.writeFailed)
    fail("a failed write ended in success");
  if (!outcome.writing.empty())
    fail("a file being written outlived the run");
  if (c.rawArguments || code == 0)
    return;
  auto object = outcome.files.find(c.objectName);
  if (c.keepsEarlierObject && (object == outcome.files.end() || object->second != previousObject))
    fail("a failed run changed an earlier object file");
  if (!c.keepsEarlierObject && object != outcome.files.end())
    fail("a failed run left an object file");
  if (c.writesDependencies && outcome.files.count("prog.d") != 0)
    fail("a failed run left a dependency file");
}

void show(const Case& c, const Outcome& outcome) {
  static const bool wanted = std::getenv("ZELK_FUZZ_SHOW") != nullptr;
  if (!wanted)
    return;
  std::fprintf(stderr, "zelk");
  for (const std::string& argument : c.arguments)
    std::fprintf(stderr, " '%s'", argument.c_str());
  std::fprintf(stderr, "\nexit %d\n%s\n", outcome.exitCode, outcome.out.c_str());
  for (const auto& [name, content] : outcome.files)
    std::fprintf(stderr, "file %s: %zu bytes\n", name.c_str(), content.size());
}

void checkSame(const Outcome& first, const Outcome& second) {
  if (first.exitCode != second.exitCode || first.out != second.out || first.err != second.err ||
      first.files != second.files || first.deviceData != second.deviceData)
    fail("two runs of the same case differ");
}

} // namespace zelk::fuzz
