/*
 * Checks zelk-sim from the outside: whole command lines run on a MemoryHost, and the exit code,
 * standard output and standard error are compared with exact texts or parts of them. Tests that
 * need a program running go through simulate, which supplies the load and start addresses. The
 * tests of faulty command lines and files call runSimulatorOn directly, because there the
 * arguments themselves are under test. The last test leaves the simulator out and calls
 * parseNumber alone.
 */
#include "sim/simulator.h"

#include "host/memory_host.h"
#include "sim/sim_options.h"
#include "sim_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using test::SimRun;

// Taking ints lets callers write opcodes above 0x7f without a cast. Adding one character at a time
// keeps zero bytes, which would end a string built from a C literal.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  return text;
}

// Runs program, a binary loaded and started at $1000, with the arguments before it.
SimRun simulate(const std::string& program, std::vector<std::string> arguments) {
  MemoryHost host;
  host.files["prog.bin"] = program;
  // A test cannot pass --load itself, because giving it twice is a usage error. With --start the
  // program needs no reset vector. The two addresses are spelled differently but are the same
  // number.
  arguments.insert(arguments.end(), {"--load", "0x1000", "--start", "$1000", "prog.bin"});
  return test::runSimulatorOn(host, arguments);
}

// lds #$00ff, ldaa #$2a, wai: 3 + 2 + 9 cycles.
const std::string answer = bytes({0x8e, 0x00, 0xff, 0x86, 0x2a, 0x3e});

TEST(Simulator, TextReport) {
  // wai stacks seven bytes (pc, x, a, b and cc), which takes sp from $00ff to $00f8, and pc stands
  // just after the instruction at $1005. The range holds 18 bytes, so the second row has two. Its
  // 44 spaces are 14 missing bytes of three columns each, plus the gap of two before the text.
  SimRun run = simulate(answer, {"--dump", "0x1000-0x1011"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("stop: wai at $1005 with nothing to wake it\n"
            "pc=1006 a=2a b=00 x=0000 sp=00f8 cc=d0 -I----\n"
            "14 cycles, 3 instructions\n"
            "\n"
            "memory $1000-$1011:\n"
            "1000  8e 00 ff 86 2a 3e 00 00 00 00 00 00 00 00 00 00  ....*>..........\n"
            "1010  00 00" +
                std::string(44, ' ') + "..\n",
            run.out);
}

TEST(Simulator, JsonReport) {
  // The same run as in TextReport, with numbers in decimal: pc 4102 is $1006, sp 248 is $f8 and cc
  // 208 is $d0. d joins a and b, so 42 * 256 + 0 gives 10752.
  SimRun run = simulate(answer, {"--json", "--dump", "$1000-$1001"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("{\n"
            "  \"cpu\": \"6800\",\n"
            "  \"stop\": {\"reason\": \"wai\", \"pc\": 4102, \"text\": \"wai at $1005 with "
            "nothing to wake it\"},\n"
            "  \"registers\": {\"a\": 42, \"b\": 0, \"d\": 10752, \"x\": 0, \"sp\": 248, "
            "\"pc\": 4102, \"cc\": 208},\n"
            "  \"flags\": {\"h\": false, \"i\": true, \"n\": false, \"z\": false, \"v\": false, "
            "\"c\": false},\n"
            "  \"cycles\": 14,\n"
            "  \"instructions\": 3,\n"
            "  \"output\": \"\",\n"
            "  \"romWrites\": [],\n"
            "  \"memory\": [{\"first\": 4096, \"last\": 4097, \"bytes\": \"8e00\"}],\n"
            "  \"profile\": null\n"
            "}\n",
            run.out);
}

TEST(Simulator, TraceLines) {
  // The last two columns are the instruction's own cycles and the running total: 3 and 3 for lds,
  // then 9 and 12 for wai.
  SimRun run = simulate(bytes({0x8e, 0x00, 0xff, 0x3e}), {"--trace"});
  EXPECT_EQ("1000  8e 00 ff  lds #$00ff        a=00 b=00 x=0000 sp=00ff cc=d0 -I----   3"
            "            3\n"
            "1003  3e        wai               a=00 b=00 x=0000 sp=00f8 cc=d0 -I----   9"
            "           12\n",
            run.err);
  // The report stays on standard output, apart from the trace.
  EXPECT_THAT(run.out, StartsWith("stop: "));
  // --trace=FILE writes the same lines to the file.
  SimRun toFile = simulate(bytes({0x8e, 0x00, 0xff, 0x3e}), {"--trace=run.trace"});
  // An empty standard error shows that the lines went to the file instead of to both places.
  EXPECT_EQ("", toFile.err);
  EXPECT_EQ(run.err, toFile.files["run.trace"]);
}

TEST(Simulator, StopsAndTheirExitCodes) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    int exitCode;
    const char* stop;
  };
  // Bytes $20 $fe are a branch to itself: the offset of -2 counts from $1002 and leads back to
  // $1000, so only the cycle limit ends it. $cc is undefined on the 6800 but a three-byte ldd on
  // the 6803, which is why the same program then gets as far as the wai at $1003. In the last case
  // no --rom is given, yet the write to the vectors is refused; stx stores its high byte first, so
  // $12 is the value reported.
  const Case cases[] = {
      {bytes({0x01, 0x01, 0x01}), {"--until", "0x1002"}, 0, "stop: $1002 reached (--until)\n"},
      {bytes({0x20, 0xfe}), {"--max-cycles", "10"}, 1, "stop: 10 cycles reached (--max-cycles)\n"},
      {bytes({0x02}), {}, 3, "stop: undefined opcode $02 at $1000\n"},
      {bytes({0xcc, 0x00, 0x01, 0x3e}), {}, 3, "stop: undefined opcode $cc at $1000\n"},
      {bytes({0xcc, 0x00, 0x01, 0x3e}),
       {"--cpu", "6803"},
       0,
       "stop: wai at $1003 with nothing to wake it\n"},
      {bytes({0x86, 0x55, 0xb7, 0x40, 0x00, 0x01}),
       {"--rom", "$4000-$4fff", "--strict"},
       3,
       "stop: write of $55 to ROM at $4000 by the instruction at $1002 (--strict)\n"},
      // ldx #$1234, stx $fffe: a program that writes over its own vectors.
      {bytes({0xce, 0x12, 0x34, 0xff, 0xff, 0xfe, 0x01}),
       {"--strict"},
       3,
       "stop: write of $12 to ROM at $fffe by the instruction at $1003 (--strict)\n"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its expected stop, since the checks below are shared by the whole
    // table.
    SCOPED_TRACE(c.stop);
    SimRun run = simulate(c.program, c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_THAT(run.out, StartsWith(c.stop));
  }
}

TEST(Simulator, ARomWriteIsReportedAndTheRunGoesOn) {
  // The same kind of write as in the --strict case above, but here the run reaches wai and exits
  // with 0. lds takes three bytes and ldaa two, so staa is at $1005, which is 4101 in the JSON;
  // 16384 is $4000 and 85 is $55.
  SimRun run = simulate(bytes({0x8e, 0x00, 0xff, 0x86, 0x55, 0xb7, 0x40, 0x00, 0x3e}),
                        {"--rom", "$4000-$4fff", "--json"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("zelk-sim: the instruction at $1005 wrote $55 to ROM at $4000; the write was not "
            "performed\n",
            run.err);
  EXPECT_THAT(run.out,
              HasSubstr("\"romWrites\": [{\"address\": 16384, \"pc\": 4101, \"value\": 85}]"));
}

TEST(Simulator, CommandLinesThatCannotBeUsed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* fault;
  };
  // No file named p exists on the host, so a usage fault here also shows that the command line is
  // judged before the program is opened. In the last row --cpu comes after --acia and still
  // counts, because the settings are resolved once the whole line has been parsed.
  const Case cases[] = {
      {{"--frob", "p"}, "unknown option --frob"},
      {{}, "no program given"},
      {{"a.bin", "b.bin"}, "only one program can be given, not also b.bin"},
      {{"--max-cycles"}, "--max-cycles needs a value"},
      {{"--load=", "p"}, "--load needs a value"},
      {{"--load", "1", "--load=2", "p"}, "--load is given twice"},
      {{"--until", "0x10000", "p"}, "--until 0x10000: the address is beyond $ffff"},
      {{"--until", "done", "p"}, "--until done: not a number (labels need --dbg)"},
      {{"--rom", "$5000-$4000", "p"}, "--rom $5000-$4000: the range ends before it begins"},
      {{"--dump", "$5000", "p"}, "--dump $5000: a range is FIRST-LAST"},
      {{"--max-cycles", "lots", "p"}, "--max-cycles lots: not a number"},
      {{"--cpu", "6809", "p"}, "--cpu 6809: the processor is 6800, 6802, 6801, 6803, 6301 or 6303"},
      {{"--profile", "p"}, "--profile needs the debug file (--dbg FILE)"},
      {{"--acia", "$fff7", "p"}, "--acia $fff7: the ACIA would overlap the interrupt vectors"},
      {{"--acia", "$10", "--cpu", "6801", "p"},
       "--acia $0010: the ACIA would overlap the 6801's registers at $00-$1f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A new, empty host for each row, so that no row depends on an earlier one.
    MemoryHost host;
    SimRun run = test::runSimulatorOn(host, c.arguments);
    EXPECT_EQ(simUsageExitCode, run.exitCode);
    // usageError adds the full stop and the usage line to the fault.
    EXPECT_EQ("zelk-sim: " + std::string(c.fault) + ".\nUsage: zelk-sim [options] program\n",
              run.err);
    EXPECT_EQ("", run.out);
  }
}

TEST(Simulator, FilesThatCannotBeUsed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The six bytes of prog.bin loaded at $1000 do not reach $fffe, so without --start there is no
  // start address. Given as the debug file, the same bytes are too short for its header.
  const Case cases[] = {
      {{"gone.s19"}, "zelk-sim: can't open gone.s19.\n"},
      {{"--load", "0x1000", "prog.bin"},
       "zelk-sim: prog.bin does not set the reset vector at $fffe (start it with --start "
       "ADDR).\n"},
      {{"--dbg", "gone.dbg", "prog.bin"}, "zelk-sim: can't open gone.dbg.\n"},
      // A file cut in its last record.
      {{"cut.s19"}, "zelk-sim: cut.s19, line 2: the record is truncated.\n"},
      {{"--dbg", "prog.bin", "prog.bin"},
       "zelk-sim: prog.bin is damaged or truncated: the file ends inside the header at offset "
       "0.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryHost host;
    host.files["prog.bin"] = answer;
    host.files["cut.s19"] = "S1051000860163\nS1051002860";
    SimRun run = test::runSimulatorOn(host, c.arguments);
    EXPECT_EQ(simFileExitCode, run.exitCode);
    // The message is the whole of standard error: file faults do not print the usage line.
    EXPECT_EQ(c.message, run.err);
    EXPECT_EQ("", run.out);
  }
}

TEST(Simulator, Help) {
  MemoryHost host;
  // No program is named, and that is no fault when help is asked for.
  SimRun run = test::runSimulatorOn(host, {"--help"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_THAT(run.out, StartsWith("Usage: zelk-sim [options] program\n"));
  for (const char* const* row = simHelpRows; *row != nullptr; ++row)
    EXPECT_THAT(run.out, HasSubstr(*row));
}

TEST(SimOptions, Numbers) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // A leading 0 means octal, like @, so "017" is 15 and "08" is refused because 8 is not an octal
  // digit. A prefix without digits is no number. The last two rows are the largest 64-bit value
  // and the one after it, which must be refused and not wrap to 0.
  const Case cases[] = {
      {"32768", 32768},
      {"0x8000", 32768},
      {"0X1f", 31},
      {"$8000", 32768},
      {"$ffff", 65535},
      {"%1010", 10},
      {"@17", 15},
      {"017", 15},
      {"0", 0},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"08", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, parseNumber(c.text));
  }
}

} // namespace
} // namespace zelk
