// zelk-sim's debugger, the ACIA that is always ready and the coverage, in-process: the
// debugger's commands come from standard input.

#include "debuginfo/debug_dump.h"
#include "sim/debugger.h"
#include "sim/loader.h"
#include "sim/simulator.h"
#include "sim_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using test::SimRun;

// Assembles source as prog.zlk (prog.s19, prog.dbg) and runs zelk-sim on it with input as its
// standard input (the debugger's commands, with --debug).
SimRun simulate(const std::string& source, std::vector<std::string> arguments,
                const std::string& input = "") {
  return test::simulate(source, std::move(arguments), {}, input);
}

// Prints three stars through a routine; count counts them.
const char* const starsSource = R"(acia    equ     $8000
        org     $80
count   rmb     1
        org     $e000
start   lds     #$00ff
        ldaa    #3
        staa    acia            ; master reset
        ldaa    #$15
        staa    acia
        clr     count
loop    ldaa    #'*'
        jsr     putc
        inc     count
        ldab    count
        cmpb    #3
        bne     loop
        wai
putc    psha
putc1   ldab    acia            ; wait until the transmitter is empty
        bitb    #2
        beq     putc1
        pula
        staa    acia+1
        rts
        org     $fffe
        fdb     start
)";

const std::vector<std::string> starsOptions = {"--debug", "--acia", "0x8000", "--dbg", "prog.dbg"};

// The text from the first occurrence of each piece on, in order: fails at the first missing.
void expectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    std::size_t found = text.find(piece, at);
    ASSERT_NE(std::string::npos, found)
        << "missing after offset " << at << ": " << piece << "\nin:\n"
        << text;
    at = found + piece.size();
  }
}

TEST(SimDebugger, BreakpointsWithConditionsCountsAndABacktrace) {
  SimRun run = simulate(starsSource, starsOptions,
                        "break putc if *count == 1\n"
                        "c\n"
                        "bt\n"
                        "finish\n"
                        "delete\n"
                        "break prog.zlk:12\n"
                        "ignore 2 1\n"
                        "c\n"
                        "info b\n"
                        "quit\n");
  EXPECT_EQ(0, run.exitCode);
  expectInOrder(run.out,
                {
                    "$e000 in start (prog.zlk:5)\n5\tstart   lds     #$00ff\n",
                    "Breakpoint 1 at $e01f: prog.zlk:18\n",
                    // The first call (count 0) passes; the second stops.
                    "*\n\nBreakpoint 1, $e01f in putc (prog.zlk:18)\n18\tputc    psha\n",
                    "#0  $e01f in putc (prog.zlk:18)\n"
                    "#1  $e012 in loop+2 (prog.zlk:12), return address at $00fe\n",
                    "Run till exit from $e01f in putc\n",
                    "*\n$e015 in loop+5 (prog.zlk:13)\n13\t        inc     count\n",
                    "Breakpoint 2 at $e012: prog.zlk:12\n",
                    "Will ignore next 1 crossings of breakpoint 2.\n",
                    // Passed over once, at the third star: the program runs to its end.
                    "*\n\nThe program has stopped: wai at $e01e with nothing to wake it.\n",
                    "2    breakpoint  y    $e012    prog.zlk:12\n"
                    "        breakpoint already hit 1 time\n",
                    "stop: wai at $e01e with nothing to wake it\n",
                });
}

TEST(SimDebugger, StepIntoAndOverACall) {
  SimRun run = simulate(starsSource, starsOptions,
                        "until 12\n" // to the jsr
                        "step\n"     // into putc
                        "stepi 3\n"
                        "finish\n"
                        "delete\n"
                        "b loop\n"
                        "c\n"
                        "n\n"
                        "n\n" // over the jsr
                        "history 3\n"
                        "q\n");
  EXPECT_EQ(0, run.exitCode);
  expectInOrder(run.out, {
                             "$e012 in loop+2 (prog.zlk:12)\n12\t        jsr     putc\n",
                             "$e01f in putc (prog.zlk:18)\n",
                             "$e025 in putc1+5 (prog.zlk:21)\n",
                             "Run till exit from $e025 in putc1+5\n",
                             "*\n$e015 in loop+5 (prog.zlk:13)\n",
                             "Breakpoint 1, $e010 in loop (prog.zlk:11)\n",
                             "$e012 in loop+2 (prog.zlk:12)\n",
                             "*\n$e015 in loop+5 (prog.zlk:13)\n",
                             // The last instructions: the end of putc and its return.
                             "   e027  32        pula                       prog.zlk:22\n"
                             "   e028  b7 80 01  staa $8001                 prog.zlk:23\n"
                             "   e02b  39        rts                        prog.zlk:24\n",
                             "stop: stopped in the debugger at $e015\n",
                         });
}

TEST(SimDebugger, WatchpointsAndRegistersSetThenTheRunGoesOn) {
  SimRun run = simulate(starsSource, starsOptions,
                        "watch count\n"
                        "c\n" // clr count
                        "c\n" // the first inc
                        "delete 1\n"
                        "rwatch $80\n"
                        "c\n" // ldab count
                        "delete\n"
                        "break putc\n"
                        "c\n"
                        "set a = $41\n"
                        "set var cc.c = 1\n"
                        "p/x cc\n"
                        "print **(sp+1) + 1\n" // the return address, plus one
                        "x/4 $e000\n"
                        "delete\n"
                        "c\n"
                        "q\n");
  expectInOrder(run.out,
                {
                    "Hardware watchpoint 1: $0080\n",
                    "Watchpoint 1: $0080 written by the instruction at $e00d\n"
                    "Old value = $00\nNew value = $00\n$e010 in loop (prog.zlk:11)\n",
                    "*\n\nWatchpoint 1: $0080 written by the instruction at $e015\n"
                    "Old value = $00\nNew value = $01\n$e018 in loop+8 (prog.zlk:14)\n",
                    "Hardware read watchpoint 2: $0080\n",
                    "Watchpoint 2: $0080 read by the instruction at $e018\nValue = $01\n",
                    "Breakpoint 3, $e01f in putc (prog.zlk:18)\n",
                    "$1 = $d1\n",
                    "$2 = 57366 ($e016)\n",
                    "e000: 8e 00 ff 86 ",
                    // The second star became an A.
                    "A*\n\nThe program has stopped: wai at $e01e with nothing to wake it.\n",
                });
}

TEST(SimDebugger, CommandFaultsAreShownAndTheSessionGoesOn) {
  SimRun run = simulate(starsSource, starsOptions,
                        "break nowhere\n"
                        "break prog.zlk:99\n"
                        "frobnicate\n"
                        "d\n" // a short form
                        "print 1/0\n"
                        "set q = 1\n"
                        "p (1+2\n"
                        "break start if ((\n"
                        "c\n"
                        "c\n");
  EXPECT_EQ(0, run.exitCode);
  expectInOrder(run.out, {
                             "no register, flag or label nowhere.\n",
                             "no code at or after line 99 of prog.zlk.\n",
                             "Undefined command: \"frobnicate\".  Try \"help\".\n",
                             "division by zero.\n",
                             "cannot set q (a register, cc.FLAG, *ADDR or **ADDR).\n",
                             "a ')' is missing.\n",
                             "an expression is missing.\n",
                             "***\n\nThe program has stopped: wai at $e01e",
                             "it cannot go on.\n",
                             "stop: wai at $e01e with nothing to wake it\n",
                         });
}

// The frames of two nested calls: seen pushed when the debugger watched from the reset, found on
// the stack (and marked as guesses) when the run went unwatched until it stopped.
TEST(SimDebugger, BacktraceSeenOrGuessed) {
  const char* source = R"(        org     $e000
start   lds     #$00ff
        jsr     outer
        wai
outer   psha
        bsr     inner
        pula
        rts
inner   nop
        rts
        org     $fffe
        fdb     start
)";
  test::Result assembled = test::assemble(source, {"-q", "-s", "-g"});
  ASSERT_EQ(0, assembled.exitCode) << assembled.console;
  DebugInfo info;
  ASSERT_FALSE(loadDebugInfo(assembled.host, "prog.dbg", info));
  LoadedImage image;
  ASSERT_FALSE(loadProgram(assembled.host, "prog.s19", std::nullopt, image));
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "unwatched");
    BoardIo io(assembled.host, true);
    Board board(Processor::M6800, io);
    std::copy(image.bytes.get(), image.bytes.get() + 0x10000, board.ram.get());
    resetBoard(board, std::nullopt);
    SourceMap map(info, image.loaded.get());
    Debugger debugger(board, map, &info);
    debugger.setWatching(watched);
    std::string fault;
    debugger.addBreakpoint(*debugger.resolve("inner", fault), "inner", "", false);
    EXPECT_EQ(StopReason::Breakpoint, debugger.resume(Resume::Continue).reason);
    std::string frames;
    for (const Frame& frame : debugger.backtrace())
      frames += formatText("%04x %04x%s\n", frame.pc, frame.slot, frame.guess ? " guess" : "");
    // start's jsr (at $e003) put its return address at $fe-$ff; outer pushed a at $fd, and its
    // bsr (at $e008) its return address at $fb-$fc.
    EXPECT_EQ(watched ? "e00c 0000\ne008 00fb\ne003 00fe\n"
                      : "e00c 0000\ne008 00fb guess\ne003 00fe guess\n",
              frames);
  }
}

// An ACIA that is always ready gives a program that never resets it its output, and the same
// cycles whatever clock divider the program picks, or none.
TEST(SimDebugger, AnAciaThatIsAlwaysReady) {
  const std::string program = R"(acia    equ     $8000
        org     $e000
start   lds     #$00ff
        RESET
        ldx     #text
next    ldaa    0,x
        beq     done
wait    ldab    acia
        bitb    #2
        beq     wait
        staa    acia+1
        inx
        bra     next
done    wai
text    fcc     "ok"
        fcb     10,0
        org     $fffe
        fdb     start
)";
  struct Case {
    const char* reset;
    const char* err; // what the ACIA that needs a reset says
  };
  const Case cases[] = {
      {"nop", "zelk-sim: the program read the status register of the ACIA before its master "
              "reset (3 written to the control register); the ACIA sends nothing until then "
              "(--acia ADDR,ready needs no reset)\n"},
      {"ldaa #3\n staa acia\n ldaa #$15\n staa acia", ""},
      {"ldaa #3\n staa acia\n ldaa #$16\n staa acia", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    std::string source = program;
    source.replace(source.find("RESET"), 5, c.reset);
    // Seven nops take the 14 cycles of the reset's four instructions.
    if (std::string(c.reset) == "nop")
      source.replace(source.find("nop"), 3, "nop\n nop\n nop\n nop\n nop\n nop\n nop");
    SimRun ready = simulate(source, {"--acia", "0x8000,ready"});
    EXPECT_EQ(0, ready.exitCode);
    EXPECT_EQ("", ready.err);
    // 20 cycles to set up, 32 a character (ldaa, beq, ldab, bitb, beq, staa, inx, bra: the
    // transmitter is never busy), 9 for the final 0 and 9 for the wai.
    EXPECT_THAT(ready.out, ::testing::StartsWith("ok\nstop: wai at $e"));
    EXPECT_THAT(ready.out, HasSubstr("\n134 cycles, "));
    SimRun real = simulate(source, {"--acia", "0x8000", "--max-cycles", "5000"});
    EXPECT_EQ(c.err, real.err);
  }
  // A write to the data register before the reset is reported too, once.
  SimRun early = simulate(" org $e000\nstart lds #$ff\n ldaa #'x'\n staa $8001\n staa $8001\n wai\n"
                          " org $fffe\n fdb start\n",
                          {"--acia", "0x8000"});
  EXPECT_EQ("zelk-sim: the program wrote to the data register of the ACIA before its master "
            "reset (3 written to the control register); the ACIA sends nothing until then "
            "(--acia ADDR,ready needs no reset)\n",
            early.err);
  EXPECT_EQ(0u, early.out.find("stop: wai"));
}

// The coverage of a program that never takes one branch: the line after it has count 0, data
// lines are not code, and a macro's line counts every expansion.
TEST(SimDebugger, CoverageAsAnLcovTracefile) {
  const char* source = R"(        org     $e000
start   lds     #$00ff
        ldaa    #1
        bne     over
        clra
over    bsr     sub
        bsr     sub
        wai
sub     inca
        rts
table   fcb     1,2,3
        org     $fffe
        fdb     start
)";
  SimRun run = simulate(source, {"--dbg", "prog.dbg", "--coverage"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("TN:\nSF:prog.zlk\nDA:2,1\nDA:3,1\nDA:4,1\nDA:5,0\nDA:6,1\nDA:7,1\nDA:8,1\nDA:9,2\n"
            "DA:10,2\nLF:9\nLH:8\nend_of_record\n",
            run.files["prog.info"]);
  SimRun named = simulate(source, {"--dbg", "prog.dbg", "--coverage=run.info"});
  EXPECT_EQ(run.files["prog.info"], named.files["run.info"]);
  SimRun without = simulate(source, {"--coverage"});
  EXPECT_EQ(4, without.exitCode);
  EXPECT_THAT(without.err, HasSubstr("--coverage needs the debug file (--dbg FILE)"));
  SimRun both = simulate(source, {"--debug", "--json"});
  EXPECT_EQ(4, both.exitCode);
  EXPECT_THAT(both.err, HasSubstr("--debug and --json cannot go together"));
  SimRun escape = simulate(source, {"--escape", "^ab"});
  EXPECT_EQ(4, escape.exitCode);
  EXPECT_THAT(escape.err, HasSubstr("--escape ^ab: the key is ^X, one character or none"));
}

} // namespace
} // namespace zelk
