/*
 * Checks the bytes, cycle count and error number that an instruction handler leaves for one
 * statement, without running the parser. A table row gives a mnemonic, an operand in its parsed
 * state, the machine setting and the expected text. prepare loads these into an Assembler and
 * finds the opcode row, the row's handler encodes into the image, and describe turns the outcome
 * into text to compare. The three steps share that Assembler and must run in this order. With
 * optimisation on, pass 2 also depends on bytes already in the image, because the handler takes
 * the instruction's form from them.
 */
#include "codegen/encoders.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "dispatch/opcode_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>

namespace zelk {
namespace {

// An operand as the parser leaves it for the handler: the value pushed (if any) and its shape.
struct Operand {
  // While this is false prepare leaves the value stack empty, and kind and number have no effect.
  bool pushed = false;
  // Unresolved stands for a forward reference, a label whose value is not known yet.
  ValueKind kind = ValueKind::Number;
  std::int32_t number = 0;
  // -1 is immediate, 0 an address, 1 ",x" without an offset and 2 an offset with ",x". prepare
  // casts the number to OperandForm, so these values have to match that enum.
  std::int16_t form = 0;   // operandForm
  std::int16_t prefix = 0; // forcePrefix
};

// These are the numbers prepare casts to ForcePrefix; 0, the default of addr and fwd, means no
// prefix was written. In the rows below < and << give the same bytes, and > leaves ldaa >$40 in
// its direct form, 96 40.
constexpr std::int16_t less = -1;     // <
constexpr std::int16_t lessLess = -2; // <<
constexpr std::int16_t greater = 1;   // >

// Shares form 0 with an address, so only the empty value stack tells the two apart. It goes with
// mnemonics that take no operand.
constexpr Operand none{};
constexpr Operand imm(std::int32_t n) { return {true, ValueKind::Number, n, -1, 0}; }
constexpr Operand immFwd{true, ValueKind::Unresolved, 0, -1, 0};
constexpr Operand addr(std::int32_t n, std::int16_t prefix = 0) {
  return {true, ValueKind::Number, n, 0, prefix};
}
// The 0 is not what ends up in the code in every case: jmp fwd at $1000 expects 7E 10 00, the
// statement's own address, and beq fwd expects 27 FE, a branch to itself. The handler picks the
// filler, and the unresolved kind is what makes it do so.
constexpr Operand fwd(std::int16_t prefix = 0) {
  return {true, ValueKind::Unresolved, 0, 0, prefix};
}
// No value is pushed here, so the zero offset in A6 00 has to come from the handler. indexed(0)
// gives the same kind of bytes but does push its 0.
constexpr Operand commaX{false, ValueKind::Number, 0, 1, 0}; // ",x"
constexpr Operand indexed(std::int32_t n) { return {true, ValueKind::Number, n, 2, 0}; }
constexpr Operand indexedFwd{true, ValueKind::Unresolved, 0, 2, 0};

// The state the statement runs in.
struct Machine {
  int pass = 1;
  // Lies above the direct page, and a two-byte branch placed here counts its displacement from
  // $1002. Most targets in the branch, jump and call rows are worked out from this default, so
  // changing it breaks their expected bytes.
  std::uint16_t location = 0x1000;
  std::int16_t optimizeState = 0; // 0 on, 1 off (-n), -1 off until opt
  bool extensions = false;        // 6801/6803 mode
  // The first address outside the target memory; with 0 the rows accept addresses up to 65535.
  std::uint16_t memsize = 0;
  const char* passOneBytes = ""; // what pass 1 left at the location, read back in pass 2
};

// The mnemonic and operand fields drive the run. The statement text is not parsed, so it has to be
// kept in step with them by hand.
struct Case {
  const char* statement; // for the trace: the source line and its setting
  const char* mnemonic;
  Operand operand;
  const char* expected; // see describe()
  // Stands last with a default, so that a row for the plain 6800 in pass 1 at $1000 can leave it
  // out.
  Machine machine{};
};

// Writes bytes given as spaced hex text to consecutive addresses: "96 40" at $1000 puts 96 at
// $1000 and 40 at $1001. An empty string writes nothing.
void putHexBytes(Assembler& as, std::uint16_t address, const char* hex) {
  char* end = nullptr;
  // strtol skips leading blanks and moves end past the digits it read. When it finds no number it
  // sets end back to hex, and that ends the loop.
  for (long byte = std::strtol(hex, &end, 16); end != hex; byte = std::strtol(hex, &end, 16)) {
    as.image.put(address++, static_cast<std::uint8_t>(byte));
    hex = end;
  }
}

// Sets up one statement of the row as the statement processor would before the handler.
const OpcodeEntry& prepare(Assembler& as, const Machine& machine, const char* mnemonic,
                           const Operand& operand) {
  // The pass, location, options and processor go in before findOpcode, which is handed the whole
  // Assembler.
  as.run.pass = machine.pass;
  as.location.locationCounter = machine.location;
  as.location.memsizeLimit = machine.memsize;
  as.options.optimizeState = machine.optimizeState;
  // Sets the cpu field alone and leaves run.extraRows as it is, whereas useProcessor changes both.
  // Rows for mnemonics that only the HD6301 has would need those bits set as well.
  as.processor.cpu = machine.extensions ? Processor::M6801 : Processor::M6800;
  // With no pass 1 bytes given, the image keeps what it held. BothPassesOfOneStatement relies on
  // this to let pass 2 read what pass 1 really placed.
  putHexBytes(as, machine.location, machine.passOneBytes);
  const OpcodeEntry* row = findOpcode(as, mnemonic);
  EXPECT_NE(nullptr, row) << mnemonic;
  as.statement.reset(segment::code);
  // The handler starts from the row's base count and adjusts it for the operand form. ldaa starts
  // at 2, its immediate count, which is why a refused address such as ldaa 65536 still shows ~2.
  as.statement.cycleCount = row->cycles;
  // The same Assembler may be prepared twice, and a value left from the first statement must not
  // be taken for the operand of the second.
  as.values.clear();
  if (operand.pushed) {
    EXPECT_EQ(ErrorCode::None, as.values.push(Value{operand.kind, operand.number, {}}));
  }
  as.operand.operandForm = static_cast<OperandForm>(operand.form);
  as.operand.forcePrefix = static_cast<ForcePrefix>(operand.prefix);
  return *row;
}

// What the statement produced: the bytes placed, "~" and the cycle count, and "E" and the
// error number when the handler returned one. "96 40 ~3", "A6 ~5 E14", "~3 E1".
std::string describe(const Assembler& as, ErrorCode result) {
  std::string text;
  for (std::uint16_t i = 0; i < as.statement.byteCount; ++i) {
    // Reads back from the location counter, so it counts on the handler leaving the counter at the
    // start of the statement. The cast keeps the address within 16 bits.
    auto address = static_cast<std::uint16_t>(as.location.locationCounter + i);
    text += formatText("%02X ", as.image.byteAt(address));
  }
  // The count is printed for refused statements too, so the rows also pin down how far the handler
  // had got with it when it returned the error.
  text += formatText("~%u", static_cast<unsigned>(as.statement.cycleCount));
  if (result != ErrorCode::None)
    text += formatText(" E%d", errorNumber(result));
  return text;
}

// Runs one statement from setup to description. The handler call is an argument of describe, so it
// has finished before describe reads the image and the statement's counts.
std::string encode(Assembler& as, const Machine& machine, const char* mnemonic,
                   const Operand& operand) {
  const OpcodeEntry& row = prepare(as, machine, mnemonic, operand);
  return describe(as, row.handler(as, row.argument));
}

void expectEncodings(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // A new Assembler for each row keeps bytes and options of one row from reaching the next, so
    // rows can be added or reordered freely.
    Assembler as;
    EXPECT_EQ(c.expected, encode(as, c.machine, c.mnemonic, c.operand));
  }
}

// Members not named in these constants keep the defaults of Machine: pass 1, location $1000,
// optimisation on and no memory size.
constexpr Machine sixEightOhOne{.extensions = true};
constexpr Machine noOpt{.optimizeState = 1};
constexpr Machine noOpt6801{.optimizeState = 1, .extensions = true};
// Stores the pointer and not the text, so the argument has to outlive the Machine; the string
// literals passed below do.
constexpr Machine pass2(const char* passOneBytes) {
  return {.pass = 2, .passOneBytes = passOneBytes};
}
constexpr Machine pass2on6801(const char* passOneBytes) {
  return {.pass = 2, .extensions = true, .passOneBytes = passOneBytes};
}

// The opcodes follow from the immediate one: direct adds $10, indexed $20 and extended $30, so
// ldaa runs 86, 96, A6, B6. The step from $ff to $100 marks the edge of the direct page. A forced
// direct form keeps the low byte alone, $1234 becoming 34, but < on an unresolved value still
// yields the extended form.
TEST(Encoders, AddressFormsInPassOne) {
  const Case cases[] = {
      // A known address below 256 is direct, any other extended; < and << force direct.
      {"ldaa $40", "ldaa", addr(0x40), "96 40 ~3"},
      {"ldaa $ff", "ldaa", addr(0xff), "96 FF ~3"},
      {"ldaa $100", "ldaa", addr(0x100), "B6 01 00 ~4"},
      {"ldaa $1234", "ldaa", addr(0x1234), "B6 12 34 ~4"},
      {"ldaa <$1234", "ldaa", addr(0x1234, less), "96 34 ~3"},
      {"ldaa <<$1234", "ldaa", addr(0x1234, lessLess), "96 34 ~3"},
      {"ldaa >$40", "ldaa", addr(0x40, greater), "96 40 ~3"},
      {"ldaa fwd", "ldaa", fwd(), "B6 00 00 ~4"},
      {"ldaa <fwd", "ldaa", fwd(less), "B6 00 00 ~4"},
      {"eora $40", "eora", addr(0x40), "98 40 ~3"},
      {"adda $1234", "adda", addr(0x1234), "BB 12 34 ~4"},
      {"staa $40", "staa", addr(0x40), "97 40 ~4"},
      {"staa $1234", "staa", addr(0x1234), "B7 12 34 ~5"},
      {"stb $40", "stb", addr(0x40), "D7 40 ~4"},
      {"stx $40", "stx", addr(0x40), "DF 40 ~5"},
      {"sts $1234", "sts", addr(0x1234), "BF 12 34 ~6"},
      {"ldx $40", "ldx", addr(0x40), "DE 40 ~4"},
      {"ldx $1234", "ldx", addr(0x1234), "FE 12 34 ~5"},
      {"cpx $40", "cpx", addr(0x40), "9C 40 ~4"},
      {"lds $1234", "lds", addr(0x1234), "BE 12 34 ~5"},
      // Read-modify-write instructions have no direct form: a low address stays extended, and
      // a < prefix does not turn asl into aslb (58).
      {"asl $40", "asl", addr(0x40), "78 00 40 ~6"},
      {"asl <$40", "asl", addr(0x40, less), "78 00 40 ~6"},
      {"asl $1234", "asl", addr(0x1234), "78 12 34 ~6"},
      {"tst $1234", "tst", addr(0x1234), "7D 12 34 ~6"},
  };
  expectEncodings(cases);
}

// The offset is an unsigned byte from 0 to 255, so -1 is refused although an immediate byte
// accepts it. The range check comes after the opcode is placed, which leaves A6 alone in the
// refused rows.
TEST(Encoders, IndexedForms) {
  const Case cases[] = {
      {"ldaa ,x", "ldaa", commaX, "A6 00 ~5"},
      {"-x ldaa ,x", "ldaa", commaX, "A6 00 ~4", sixEightOhOne},
      {"ldaa 5,x", "ldaa", indexed(5), "A6 05 ~5"},
      {"ldaa 255,x", "ldaa", indexed(255), "A6 FF ~5"},
      {"ldaa fwd,x", "ldaa", indexedFwd, "A6 00 ~5"},
      // The opcode stays emitted when the offset is refused.
      {"ldaa 256,x", "ldaa", indexed(256), "A6 ~5 E14"},
      {"ldaa -1,x", "ldaa", indexed(-1), "A6 ~5 E14"},
      {"staa 3,x", "staa", indexed(3), "A7 03 ~6"},
      {"cmpb 1,x", "cmpb", indexed(1), "E1 01 ~5"},
      {"ldx 0,x", "ldx", indexed(0), "EE 00 ~6"},
      {"asl 5,x", "asl", indexed(5), "68 05 ~7"},
      {"-x asl 5,x", "asl", indexed(5), "68 05 ~6", sixEightOhOne},
      {"clr ,x", "clr", commaX, "6F 00 ~7"},
  };
  expectEncodings(cases);
}

// The lower limit differs from that of 16-bit immediates: -32767 becomes 65536 - 32767 = $8001,
// while -32768 is refused here and accepted by ldx #. A refused address places no bytes, because
// the opcode depends on the address form and is not chosen yet.
TEST(Encoders, AddressRange) {
  // The statement is moved to $0200 because the default $1000 is itself the first address outside
  // 4 KiB. It would add the image's error 25, as the last row shows.
  const Machine memsize4k{.location = 0x0200, .memsize = 0x1000};
  const Case cases[] = {
      // Negative addresses down to -32767 are their two's complement.
      {"ldaa -1", "ldaa", addr(-1), "B6 FF FF ~4"},
      {"ldaa -32767", "ldaa", addr(-32767), "B6 80 01 ~4"},
      {"ldaa 65535", "ldaa", addr(65535), "B6 FF FF ~4"},
      {"ldaa -32768", "ldaa", addr(-32768), "~2 E14"},
      {"ldaa 65536", "ldaa", addr(65536), "~2 E14"},
      {"asl -32768", "asl", addr(-32768), "~4 E14"},
      // With memsize 12 (4 KiB) an address must lie inside the target memory.
      {"memsize 12, ldaa $0fff", "ldaa", addr(0x0fff), "B6 0F FF ~4", memsize4k},
      {"memsize 12, ldaa $1000", "ldaa", addr(0x1000), "~2 E14", memsize4k},
      {"memsize 12, ldaa -1", "ldaa", addr(-1), "~2 E14", memsize4k},
      {"memsize 12, ldaa fwd", "ldaa", fwd(), "B6 00 00 ~4", memsize4k},
      {"memsize 12, beq $1000", "beq", addr(0x1000), "~4 E14", memsize4k},
      {"memsize 12, jmp $1000", "jmp", addr(0x1000), "~255 E14", memsize4k},
      // A statement at or above the memory size passes on the image's error.
      {"memsize 12 at $1000, ldaa $40",
       "ldaa",
       addr(0x40),
       "96 40 ~3 E25",
       {.location = 0x1000, .memsize = 0x1000}},
  };
  expectEncodings(cases);
}

// An immediate may be written signed or unsigned: 8 bits take -128 to 255 and 16 bits take -32768
// to 65535, so -128 and $80 give the same byte. One step beyond either end gives error 14 with the
// opcode already in place.
TEST(Encoders, ImmediateRanges) {
  const Case cases[] = {
      {"ldaa #$10", "ldaa", imm(0x10), "86 10 ~2"},
      {"ldaa #-128", "ldaa", imm(-128), "86 80 ~2"},
      {"ldaa #255", "ldaa", imm(255), "86 FF ~2"},
      {"ldaa #fwd", "ldaa", immFwd, "86 00 ~2"},
      {"ldaa #256", "ldaa", imm(256), "86 ~2 E14"},
      {"ldaa #-129", "ldaa", imm(-129), "86 ~2 E14"},
      {"andb #$0f", "andb", imm(0x0f), "C4 0F ~2"},
      {"ldx #-32768", "ldx", imm(-32768), "CE 80 00 ~3"},
      {"ldx #65535", "ldx", imm(65535), "CE FF FF ~3"},
      {"ldx #65536", "ldx", imm(65536), "CE ~3 E14"},
      {"ldx #-32769", "ldx", imm(-32769), "CE ~3 E14"},
      {"lds #fwd", "lds", immFwd, "8E 00 00 ~3"},
      {"cpx #$1234", "cpx", imm(0x1234), "8C 12 34 ~3"},
      {"-x cpx #$1234", "cpx", imm(0x1234), "8C 12 34 ~4", sixEightOhOne},
      {"-x ldd #1", "ldd", imm(1), "CC 00 01 ~3", sixEightOhOne},
      {"-x addd #-1", "addd", imm(-1), "C3 FF FF ~4", sixEightOhOne},
      {"-x subd #65536", "subd", imm(65536), "83 ~4 E14", sixEightOhOne},
  };
  expectEncodings(cases);
}

// prepare expects to find each row on the 6800 too, so the refusal comes from the handler and not
// from a failed lookup. It happens before any operand work, and the count shown is still the row's
// base count.
TEST(Encoders, InstructionsOfThe6801Only) {
  const Case cases[] = {
      // Without -x: error 1, nothing placed.
      {"abx", "abx", none, "~3 E1"},
      {"asld", "asld", none, "~3 E1"},
      {"lsrd", "lsrd", none, "~3 E1"},
      {"mul", "mul", none, "~10 E1"},
      {"pshx", "pshx", none, "~4 E1"},
      {"pulx", "pulx", none, "~5 E1"},
      {"ldd #1", "ldd", imm(1), "~3 E1"},
      {"ldad $40", "ldad", addr(0x40), "~3 E1"},
      {"addd ,x", "addd", commaX, "~4 E1"},
      {"subd $1234", "subd", addr(0x1234), "~4 E1"},
      {"std $40", "std", addr(0x40), "~4 E1"},
      {"stad 2,x", "stad", indexed(2), "~4 E1"},
      // With -x.
      {"-x abx", "abx", none, "3A ~3", sixEightOhOne},
      {"-x lsld", "lsld", none, "05 ~3", sixEightOhOne},
      {"-x mul", "mul", none, "3D ~10", sixEightOhOne},
      {"-x pulx", "pulx", none, "38 ~5", sixEightOhOne},
      {"-x ldd $1234", "ldd", addr(0x1234), "FC 12 34 ~5", sixEightOhOne},
      {"-x ldd 0,x", "ldd", indexed(0), "EC 00 ~5", sixEightOhOne},
      {"-x addd ,x", "addd", commaX, "E3 00 ~6", sixEightOhOne},
      {"-x subd $40", "subd", addr(0x40), "93 40 ~5", sixEightOhOne},
      {"-x std $40", "std", addr(0x40), "DD 40 ~4", sixEightOhOne},
      {"-x stad $1234", "stad", addr(0x1234), "FD 12 34 ~5", sixEightOhOne},
      {"-x std 0,x", "std", indexed(0), "ED 00 ~5", sixEightOhOne},
  };
  expectEncodings(cases);
}

// The opcode is the whole instruction, so what varies between processors is the count: inx takes 4
// cycles on the 6800 and 3 with -x. disable and enable produce 0F and 0E, the 6800's SEI and CLI.
TEST(Encoders, InherentAndStackInstructions) {
  const Case cases[] = {
      {"disable", "disable", none, "0F ~2"},
      {"enable", "enable", none, "0E ~2"},
      {"swi", "swi", none, "3F ~12"},
      {"-x rts", "rts", none, "39 ~5", sixEightOhOne},
      {"inx", "inx", none, "08 ~4"},
      {"-x inx", "inx", none, "08 ~3", sixEightOhOne},
      {"-x psha", "psha", none, "36 ~3", sixEightOhOne},
      {"-x txs", "txs", none, "35 ~3", sixEightOhOne},
  };
  expectEncodings(cases);
}

TEST(Encoders, OptimisationOff) {
  // Differs from noOpt in how long the setting lasts, which does not matter for one statement:
  // both turn ldaa $40 into B6 00 40.
  const Machine nooptUntilOpt{.optimizeState = -1};
  const Case cases[] = {
      // Every address is extended unless < or << is written.
      {"-n ldaa $40", "ldaa", addr(0x40), "B6 00 40 ~4", noOpt},
      {"noopt ldaa $40", "ldaa", addr(0x40), "B6 00 40 ~4", nooptUntilOpt},
      {"-n ldaa <$40", "ldaa", addr(0x40, less), "96 40 ~3", noOpt},
      {"-n ldaa <<$1234", "ldaa", addr(0x1234, lessLess), "96 34 ~3", noOpt},
      {"-n ldaa <fwd", "ldaa", fwd(less), "B6 00 00 ~4", noOpt},
      {"-n asl <$40", "asl", addr(0x40, less), "78 00 40 ~6", noOpt},
      {"-n ldaa #5", "ldaa", imm(5), "86 05 ~2", noOpt},
      {"-n ldaa ,x", "ldaa", commaX, "A6 00 ~5", noOpt},
      // Pass 2 decides afresh instead of reading pass 1's form back.
      {"-n pass 2 after 96: ldaa $40",
       "ldaa",
       addr(0x40),
       "B6 00 40 ~4",
       {.pass = 2, .optimizeState = 1, .passOneBytes = "96 40"}},
      {"-n pass 2 after B6: ldaa <$40",
       "ldaa",
       addr(0x40, less),
       "96 40 ~3",
       {.pass = 2, .optimizeState = 1, .passOneBytes = "B6 00 00"}},
  };
  expectEncodings(cases);
}

// With optimisation on, pass 2 takes the form from the opcode it finds, because a statement that
// changed length would shift the labels after it. After 96, ldaa $1234 therefore stays direct and
// keeps only 34; after B6, even <$40 stays extended. A byte that is not the direct opcode, such as
// 86, leads to the extended form without an error. For asl, 78 less $20 would be 58, which is
// aslb, so that match must not be made.
TEST(Encoders, PassTwoRepeatsTheAddressFormOfPassOne) {
  const Case cases[] = {
      {"after 96: ldaa $40", "ldaa", addr(0x40), "96 40 ~3", pass2("96 40")},
      {"after B6: ldaa $40", "ldaa", addr(0x40), "B6 00 40 ~4", pass2("B6 00 00")},
      {"after 96: ldaa $1234", "ldaa", addr(0x1234), "96 34 ~3", pass2("96 34")},
      {"after B6: ldaa <$40", "ldaa", addr(0x40, less), "B6 00 40 ~4", pass2("B6 00 00")},
      {"after 97: staa $40", "staa", addr(0x40), "97 40 ~4", pass2("97 40")},
      {"after 86: ldaa $40", "ldaa", addr(0x40), "B6 00 40 ~4", pass2("86 40")},
      // A row without a direct form never takes the byte found for one.
      {"after 58: asl $40", "asl", addr(0x40), "78 00 40 ~6", pass2("58 40")},
      {"after A6: ldaa 5,x", "ldaa", indexed(5), "A6 05 ~5", pass2("A6 05")},
  };
  expectEncodings(cases);
}

TEST(Encoders, CycleCountsOfBothProcessors) {
  // Immediate, direct, indexed and extended; 0 where the row has no such form.
  struct Counts {
    const char* mnemonic;
    bool extensions;
    int immediate, direct, indexedForm, extended;
  };
  // The direct column of jsr with -x is 0 merely to skip it here; CallsInPassOne checks that form
  // as 9D 80 ~5.
  const Counts cases[] = {
      {"ldaa", false, 2, 3, 5, 4}, {"ldaa", true, 2, 3, 4, 4}, {"staa", false, 0, 4, 6, 5},
      {"staa", true, 0, 3, 4, 4},  {"ldx", false, 3, 4, 6, 5}, {"ldx", true, 3, 4, 5, 5},
      {"cpx", false, 3, 4, 6, 5},  {"cpx", true, 4, 5, 6, 6},  {"asl", false, 0, 0, 7, 6},
      {"asl", true, 0, 0, 6, 6},   {"std", true, 0, 4, 5, 5},  {"jmp", false, 0, 0, 4, 3},
      {"jmp", true, 0, 0, 3, 3},   {"jsr", false, 0, 0, 8, 9}, {"jsr", true, 0, 0, 6, 6},
  };
  for (const Counts& c : cases) {
    SCOPED_TRACE(std::string(c.mnemonic) + (c.extensions ? " -x" : ""));
    const Machine machine{.extensions = c.extensions};
    // $4000 lies far from the location counter, so that jumps and calls keep their long form.
    const Operand forms[] = {imm(1), addr(0x40), indexed(1), addr(0x4000)};
    const int expected[] = {c.immediate, c.direct, c.indexedForm, c.extended};
    for (int i = 0; i < 4; ++i) {
      if (expected[i] == 0)
        continue;
      // Adds the index to the trace, so a failure names the form: 0 immediate, 1 direct, 2
      // indexed, 3 extended.
      SCOPED_TRACE(i);
      Assembler as;
      const OpcodeEntry& row = prepare(as, machine, c.mnemonic, forms[i]);
      EXPECT_EQ(ErrorCode::None, row.handler(as, row.argument));
      EXPECT_EQ(expected[i], as.statement.cycleCount);
    }
  }
}

// The displacement is the target less the address after the two-byte branch. From $1000, $1081 -
// $1002 = $7F is the furthest forward and $0F82 - $1002 = -128, placed as 80, the furthest back.
// At $FFF0, target 5 gives $0005 - $FFF2 = $13 modulo 2^16, so a branch may cross the end of
// memory.
TEST(Encoders, Branches) {
  const Case cases[] = {
      {"beq *", "beq", addr(0x1000), "27 FE ~4"},
      {"beq *+2", "beq", addr(0x1002), "27 00 ~4"},
      {"beq *+129", "beq", addr(0x1081), "27 7F ~4"},
      {"beq *-126", "beq", addr(0x0f82), "27 80 ~4"},
      {"beq fwd", "beq", fwd(), "27 FE ~4"},
      {"-x beq *+2", "beq", addr(0x1002), "27 00 ~3", sixEightOhOne},
      // Out of reach: the opcode and FE, error 16.
      {"beq *+130", "beq", addr(0x1082), "27 FE ~4 E16"},
      {"beq *-127", "beq", addr(0x0f81), "27 FE ~4 E16"},
      {"bne *+200", "bne", addr(0x10c8), "26 FE ~4 E16"},
      // Displacements are taken modulo 2^16.
      {"beq -1 at 0", "beq", addr(-1), "27 FD ~4", {.location = 0}},
      {"bcc 5 at $fff0", "bcc", addr(5), "24 13 ~4", {.location = 0xfff0}},
      {"bhs *+2", "bhs", addr(0x1002), "24 00 ~4"},
      {"blo *+2", "blo", addr(0x1002), "25 00 ~4"},
      // An invalid target places nothing.
      {"beq 65536", "beq", addr(65536), "~4 E14"},
      {"beq -32768", "beq", addr(-32768), "~4 E14"},
  };
  expectEncodings(cases);
}

// With optimisation on, both mnemonics take the two-byte 20 when the target is within branch reach
// and 7E otherwise: $0FF6 - $1002 = -12 gives F4. They differ for a forward reference, where jmp
// reserves three bytes and bra two, so a bra whose target turns out too far fails in pass 2. A <
// prefix has no effect, as jmp has no direct form.
TEST(Encoders, JumpsInPassOne) {
  const Case cases[] = {
      {"jmp 10 back", "jmp", addr(0x0ff6), "20 F4 ~4"},
      {"-x jmp 10 back", "jmp", addr(0x0ff6), "20 F4 ~3", sixEightOhOne},
      {"jmp 300 back", "jmp", addr(0x0ed4), "7E 0E D4 ~3"},
      {"jmp *+129", "jmp", addr(0x1081), "20 7F ~4"},
      {"jmp *+130", "jmp", addr(0x1082), "7E 10 82 ~3"},
      {"jmp fwd", "jmp", fwd(), "7E 10 00 ~3"},
      {"jmp <$40", "jmp", addr(0x40, less), "7E 00 40 ~3"},
      {"jmp ,x", "jmp", commaX, "6E 00 ~4"},
      {"-x jmp ,x", "jmp", commaX, "6E 00 ~3", sixEightOhOne},
      {"jmp 5,x", "jmp", indexed(5), "6E 05 ~4"},
      {"jmp 256,x", "jmp", indexed(256), "6E ~4 E14"},
      {"jmp 65536", "jmp", addr(65536), "~255 E14"},
      {"bra 10 back", "bra", addr(0x0ff6), "20 F4 ~4"},
      {"bra 300 back", "bra", addr(0x0ed4), "7E 0E D4 ~3"},
      {"bra fwd", "bra", fwd(), "20 FE ~4"},
      {"bra -32768", "bra", addr(-32768), "~255 E14"},
      // Without optimisation jmp is JMP and bra is BRA, whatever the distance.
      {"-n jmp 10 back", "jmp", addr(0x0ff6), "7E 0F F6 ~3", noOpt},
      {"-n jmp <$40", "jmp", addr(0x40, less), "7E 00 40 ~3", noOpt},
      {"-n jmp fwd", "jmp", fwd(), "7E 00 00 ~3", noOpt},
      {"-n jmp ,x", "jmp", commaX, "6E 00 ~4", noOpt},
      {"-n bra 10 back", "bra", addr(0x0ff6), "20 F4 ~4", noOpt},
      {"-n bra 300 back", "bra", addr(0x0ed4), "20 FE ~4 E16", noOpt},
      {"-n bra fwd", "bra", fwd(), "20 FE ~4", noOpt},
  };
  expectEncodings(cases);
}

// The forms are tried in order: BSR if it reaches, then JSR direct for an address below 256 on the
// 6801, then JSR extended. The row at $0040 shows the order, since $0080 - $0042 = $3E is in reach
// and wins over 9D although that takes 5 cycles and not 6. For a forward reference jsr takes the
// long form and bsr the short one.
TEST(Encoders, CallsInPassOne) {
  const Case cases[] = {
      {"jsr 10 back", "jsr", addr(0x0ff6), "8D F4 ~8"},
      {"jsr $0080", "jsr", addr(0x0080), "BD 00 80 ~9"},
      {"jsr fwd", "jsr", fwd(), "BD 10 00 ~9"},
      {"jsr ,x", "jsr", commaX, "AD 00 ~8"},
      {"jsr 5,x", "jsr", indexed(5), "AD 05 ~8"},
      {"bsr 10 back", "bsr", addr(0x0ff6), "8D F4 ~8"},
      {"bsr $0080", "bsr", addr(0x0080), "BD 00 80 ~9"},
      {"bsr fwd", "bsr", fwd(), "8D FE ~8"},
      {"jsr 65536", "jsr", addr(65536), "~255 E14"},
      // The 6801 calls the direct page with JSR direct, when BSR does not reach.
      {"-x jsr $0080", "jsr", addr(0x0080), "9D 80 ~5", sixEightOhOne},
      {"-x bsr $0080", "bsr", addr(0x0080), "9D 80 ~5", sixEightOhOne},
      {"-x jsr $00ff", "jsr", addr(0x00ff), "9D FF ~5", sixEightOhOne},
      {"-x jsr $0100", "jsr", addr(0x0100), "BD 01 00 ~6", sixEightOhOne},
      {"-x jsr $0080 from $0040",
       "jsr",
       addr(0x0080),
       "8D 3E ~6",
       {.location = 0x0040, .extensions = true}},
      {"-x jsr 10 back", "jsr", addr(0x0ff6), "8D F4 ~6", sixEightOhOne},
      {"-x jsr $1234", "jsr", addr(0x1234), "BD 12 34 ~6", sixEightOhOne},
      {"-x jsr fwd", "jsr", fwd(), "BD 10 00 ~6", sixEightOhOne},
      {"-x jsr ,x", "jsr", commaX, "AD 00 ~6", sixEightOhOne},
      // -1 is the address $FFFF, not a direct-page one.
      {"-x jsr -1", "jsr", addr(-1), "BD FF FF ~6", sixEightOhOne},
      // Without optimisation jsr is JSR extended with its own count, and bsr stays BSR.
      {"-n jsr $1234", "jsr", addr(0x1234), "BD 12 34 ~9", noOpt},
      {"-n jsr 10 back", "jsr", addr(0x0ff6), "BD 0F F6 ~9", noOpt},
      {"-n -x jsr $1234", "jsr", addr(0x1234), "BD 12 34 ~6", noOpt6801},
      {"-n -x jsr $0080", "jsr", addr(0x0080), "BD 00 80 ~6", noOpt6801},
      {"-n -x jsr <$40", "jsr", addr(0x40, less), "BD 00 40 ~6", noOpt6801},
      {"-n jsr ,x", "jsr", commaX, "AD 00 ~8", noOpt},
      {"-n jsr 5,x", "jsr", indexed(5), "AD 05 ~8", noOpt},
      {"-n bsr 10 back", "bsr", addr(0x0ff6), "8D F4 ~8", noOpt},
      {"-n bsr $1234", "bsr", addr(0x1234), "8D FE ~8 E16", noOpt},
      {"-n bsr fwd", "bsr", fwd(), "8D FE ~8", noOpt},
  };
  expectEncodings(cases);
}

// Only the opcode is taken from pass 1; the operand is computed again, so the FE after 20 becomes
// F4. A form once long stays long although the target is now in reach. A short form cannot grow
// either: $112C - $1002 = 298 is too far and gives error 16.
TEST(Encoders, PassTwoRepeatsTheJumpAndCallFormsOfPassOne) {
  const Case cases[] = {
      {"after 20: jmp 10 back", "jmp", addr(0x0ff6), "20 F4 ~4", pass2("20 FE")},
      {"after 20: bra 300 ahead", "bra", addr(0x112c), "20 FE ~4 E16", pass2("20 FE")},
      {"after 7E: jmp 10 back", "jmp", addr(0x0ff6), "7E 0F F6 ~3", pass2("7E 10 00")},
      {"after 7E: bra 10 back", "bra", addr(0x0ff6), "7E 0F F6 ~3", pass2("7E 0F F6")},
      {"after 6E: jmp ,x", "jmp", commaX, "6E 00 ~4", pass2("6E 00")},
      {"after 8D: jsr 10 back", "jsr", addr(0x0ff6), "8D F4 ~8", pass2("8D FE")},
      {"after 8D: bsr $1234", "bsr", addr(0x1234), "8D FE ~8 E16", pass2("8D FE")},
      {"after BD: jsr 10 back", "jsr", addr(0x0ff6), "BD 0F F6 ~9", pass2("BD 10 00")},
      {"after BD: bsr 10 back", "bsr", addr(0x0ff6), "BD 0F F6 ~9", pass2("BD 10 00")},
      {"-x after 9D: jsr $0080", "jsr", addr(0x0080), "9D 80 ~5", pass2on6801("9D 80")},
      {"-x after BD: jsr $0080", "jsr", addr(0x0080), "BD 00 80 ~6", pass2on6801("BD 10 00")},
      {"after AD: jsr 5,x", "jsr", indexed(5), "AD 05 ~8", pass2("AD 05")},
  };
  expectEncodings(cases);
}

// A byte pass 1 cannot have placed for the statement means the passes disagree: the long form
// is placed, and the statement is a phase error (18).
TEST(Encoders, PassTwoMeetsAFormPassOneCannotHaveChosen) {
  // The byte has to suit the mnemonic, the processor and the address together. 9D is accepted for
  // jsr $0080 with -x, but not on the 6800, nor for $0180, which lies outside the direct page.
  // Jumps and calls report the mismatch, unlike ldaa after 86, which goes extended without an
  // error.
  const Case cases[] = {
      {"after 96 12: jmp $1234", "jmp", addr(0x1234), "7E 12 34 ~3 E18", pass2("96 12")},
      {"after 8D: bra", "bra", addr(0x1234), "7E 12 34 ~3 E18", pass2("8D 05")},
      {"after 7E: jsr $1234", "jsr", addr(0x1234), "BD 12 34 ~9 E18", pass2("7E 12 34")},
      {"after 9D on the 6800: jsr $0080", "jsr", addr(0x0080), "BD 00 80 ~9 E18", pass2("9D 80")},
      {"-x after 9D: jsr $0180", "jsr", addr(0x0180), "BD 01 80 ~6 E18", pass2on6801("9D 80")},
      {"after 20: bsr", "bsr", addr(0x1002), "BD 10 02 ~9 E18", pass2("20 00")},
  };
  expectEncodings(cases);
}

TEST(Encoders, BothPassesOfOneStatement) {
  // The statement at $1000 is assembled in pass 1 with the operand known then, and in pass 2
  // over the image pass 1 left, with its final value.
  struct TwoPasses {
    const char* statement;
    const char* mnemonic;
    Operand passOne;
    Operand passTwo;
    const char* expected; // pass 1 | pass 2
    // The defaults let most rows stop after the expected text; a row for -x has to write out the 0
    // for this member first.
    std::int16_t optimizeState = 0;
    bool extensions = false;
  };
  // Where pass 1 guessed long, the length is kept even if the final value would fit a shorter
  // form: ldaa fwd with fwd at $40 ends as B6 00 40. Where it guessed short, only the displacement
  // changes: $1010 - $1002 = $0E.
  const TwoPasses cases[] = {
      {"ldaa fwd, fwd equ $40", "ldaa", fwd(), addr(0x40), "B6 00 00 ~4 | B6 00 40 ~4"},
      {"ldaa <fwd", "ldaa", fwd(less), addr(0x40, less), "B6 00 00 ~4 | B6 00 40 ~4"},
      // Without optimisation pass 2 chooses again, and the statement grows shorter.
      {"-n ldaa <fwd", "ldaa", fwd(less), addr(0x40, less), "B6 00 00 ~4 | 96 40 ~3", 1},
      {"ldaa $40", "ldaa", addr(0x40), addr(0x40), "96 40 ~3 | 96 40 ~3"},
      {"jmp fwd 16 ahead", "jmp", fwd(), addr(0x1010), "7E 10 00 ~3 | 7E 10 10 ~3"},
      {"jmp 10 back", "jmp", addr(0x0ff6), addr(0x0ff6), "20 F4 ~4 | 20 F4 ~4"},
      {"bra fwd 16 ahead", "bra", fwd(), addr(0x1010), "20 FE ~4 | 20 0E ~4"},
      {"bra fwd 300 ahead", "bra", fwd(), addr(0x112c), "20 FE ~4 | 20 FE ~4 E16"},
      {"jsr fwd 16 ahead", "jsr", fwd(), addr(0x1010), "BD 10 00 ~9 | BD 10 10 ~9"},
      {"bsr fwd 16 ahead", "bsr", fwd(), addr(0x1010), "8D FE ~8 | 8D 0E ~8"},
      {"-x jsr $0080", "jsr", addr(0x0080), addr(0x0080), "9D 80 ~5 | 9D 80 ~5", 0, true},
      {"-x jsr fwd, fwd equ $0080", "jsr", fwd(), addr(0x0080), "BD 10 00 ~6 | BD 00 80 ~6", 0,
       true},
      {"beq fwd 200 ahead", "beq", fwd(), addr(0x10c8), "27 FE ~4 | 27 FE ~4 E16"},
  };
  for (const TwoPasses& c : cases) {
    SCOPED_TRACE(c.statement);
    // One Assembler serves both passes, as the image is what carries the chosen form from the
    // first to the second.
    Assembler as;
    Machine machine{.optimizeState = c.optimizeState, .extensions = c.extensions};
    std::string both = encode(as, machine, c.mnemonic, c.passOne);
    // Nothing else changes between the passes; prepare sets the location back to $1000, so the
    // second encoding starts on the first one's opcode.
    machine.pass = 2;
    both += " | " + encode(as, machine, c.mnemonic, c.passTwo);
    EXPECT_EQ(c.expected, both);
  }
}

} // namespace
} // namespace zelk
