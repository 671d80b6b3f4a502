// Speed of zelk-sim's processor: simulated instructions per second of real time, on programs
// that zelk assembles in memory first. The counter instructions/s is the figure to read; the
// simulator is meant to run at least 50 million 6800 instructions a second on one core.
//
//   crc        a CRC-16 loop (shifts, branches, indexed loads, word stores) with a push, a pull
//              and a call each round, on the 6800 and on the 6801
//   acia       a program that prints through the ACIA and polls its status: every few
//              instructions go to a device register
//   profile    the CRC loop with the profile counting every instruction
#include "driver/run.h"
#include "host/memory_host.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/loader.h"
#include "sim/trace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using zelk::Board;
using zelk::BoardIo;
using zelk::LoadedImage;
using zelk::MemoryHost;
using zelk::Processor;

constexpr const char* crcSource = R"(
        org     $80
ptr     rmb     2
        org     $1000
start   lds     #$00ff
again   ldaa    #$ff
        ldab    #$ff
        ldx     #$1000
        stx     ptr
nextb   ldx     ptr
        eora    0,x
        inx
        stx     ptr
        ldx     #8
nextbit aslb
        rola
        bcc     noxor
        eora    #$10
        eorb    #$21
noxor   dex
        bne     nextbit
        ldx     ptr
        cpx     #$1100
        bne     nextb
        psha
        pula
        jsr     count
        bra     again
count   inc     $40
        rts
        org     $fffe
        fdb     start
)";

constexpr const char* aciaSource = R"(
acia    equ     $8000
        org     $1000
start   lds     #$00ff
        ldaa    #$03
        staa    acia
        ldaa    #$14            ; 8N1, clock / 1: 10 cycles a character
        staa    acia
again   ldx     #text
next    ldaa    0,x
        beq     again
wait    ldab    acia
        bitb    #$02
        beq     wait
        staa    acia+1
        inx
        bra     next
text    fcc     "The quick brown fox jumps over the lazy dog."
        fcb     13,10,0
        org     $fffe
        fdb     start
)";

// The program that source assembles to, or an end of the benchmark when it does not.
LoadedImage assembled(const char* source, bool is6801) {
  MemoryHost host;
  host.files["bench.zlk"] = source;
  std::vector<std::string> arguments = {"-q", "-s", "bench.zlk"};
  if (is6801)
    arguments.insert(arguments.begin(), "-x");
  LoadedImage image;
  if (zelk::runAssembler(host, arguments) != 0 ||
      zelk::loadProgram(host, "bench.s19", std::nullopt, image)) {
    std::fprintf(stderr, "simulator_bench: the program does not assemble\n%s", host.out.c_str());
    std::exit(1);
  }
  return image;
}

// Runs the program again and again for 10 million cycles at a time.
void runProgram(benchmark::State& state, const char* source, Processor processor, bool withAcia,
                bool profiled) {
  LoadedImage image = assembled(source, processor == Processor::M6801);
  MemoryHost host;
  BoardIo io(host, false);
  zelk::Profile profile;
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    Board board(processor, io);
    std::copy(image.bytes.get(), image.bytes.get() + 0x10000, board.ram.get());
    if (withAcia)
      board.addAcia(0x8000);
    board.maxCycles = 10'000'000;
    zelk::resetBoard(board, std::nullopt);
    benchmark::DoNotOptimize(zelk::runBoard(board, profiled ? &profile : nullptr));
    instructions += board.instructions;
    host.out.clear();
  }
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void crc6800(benchmark::State& state) {
  runProgram(state, crcSource, Processor::M6800, false, false);
}
void crc6801(benchmark::State& state) {
  runProgram(state, crcSource, Processor::M6801, false, false);
}
void acia6800(benchmark::State& state) {
  runProgram(state, aciaSource, Processor::M6800, true, false);
}
void profile6800(benchmark::State& state) {
  runProgram(state, crcSource, Processor::M6800, false, true);
}

BENCHMARK(crc6800)->Unit(benchmark::kMillisecond);
BENCHMARK(crc6801)->Unit(benchmark::kMillisecond);
BENCHMARK(acia6800)->Unit(benchmark::kMillisecond);
BENCHMARK(profile6800)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
