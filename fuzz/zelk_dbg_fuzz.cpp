// Fuzz target for the debug-file reader, which zelk-dbg, zelk-sim and the other tools share. The
// input is a debug file. It must be read, or refused with a reason, whatever its bytes; a file
// that reads is printed in every form of zelk-dbg, and it must read the same once more. The
// tools refuse a file whose header checksum is wrong, which a change of any header byte makes
// it: for them the checksum is put right first. zelk-dbg must print what the reader reads and
// refuse the rest, and zelk-sim runs a small program with the file as its debug file (with a
// profile and a trace, which look up its lines and labels), ending with one of its exit codes.
#include "debuginfo/debug_dump.h"
#include "debuginfo/debug_file.h"
#include "debuginfo/debug_reader.h"
#include "host/memory_host.h"
#include "sim/simulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "zelk_dbg_fuzz: %s\n", what);
  std::abort();
}

// A loop at $e000 with the reset vector pointing at it: a few instructions to trace.
constexpr char program[] = "S107E00086014C20FB2A\nS105FFFEE0001D\nS9030000FC\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  zelk::DebugInfo info;
  std::string error;
  const bool read = zelk::readDebugInfo(file, info, error);
  if (read != error.empty())
    fail("a refused file has no reason, or a file read has one");
  if (read) {
    zelk::DebugInfo again;
    if (!zelk::readDebugInfo(file, again, error) || !(again == info))
      fail("the same file read differently");
    (void)zelk::debugInfoText(info);
    (void)zelk::debugInfoJson(info);
    (void)zelk::debugSymbolTable(info);
    (void)zelk::debugNoiceCommands(info, "prog.dbg");
  }
  std::string checked = file;
  const std::size_t length = read ? info.headerLength : 0;
  if (read && length >= 2 && length <= checked.size()) {
    const std::uint16_t sum = zelk::headerChecksum(std::string_view(checked).substr(0, length - 2));
    checked[length - 2] = static_cast<char>(sum >> 8);
    checked[length - 1] = static_cast<char>(sum & 0xff);
  }
  zelk::MemoryHost host;
  host.files["prog.dbg"] = checked;
  host.files["prog.s19"] = program;
  const int dump = zelk::runDebugDump(host, {"prog.dbg"});
  if (dump != (read ? 0 : 2))
    fail("zelk-dbg's exit code does not follow the reader");
  const int run = zelk::runSimulator(
      host, {"--dbg", "prog.dbg", "--profile", "--trace", "--max-cycles", "200", "prog.s19"});
  if (run < 0 || run > 4)
    fail("zelk-sim ended with an exit code it does not have");
  return 0;
}
