/*
 * Calls the location, reservation, padding and option handlers directly on an Assembler, with no
 * source text parsed; the source strings in the tables serve as trace labels. Operands reach a
 * handler through the value stack, and its effects are read back from the statement, location,
 * image, symbol and option state. A handler that places bytes leaves the counter at the
 * statement's first address, so tests that run several statements on one Assembler end each
 * byte-placing one with endStatement before relying on the counter. Table tests build a new
 * Assembler for each row, which keeps used memory and saved counters from leaking between rows.
 */
#include "directives/location.h"

#include "core/assembler.h"
#include "core/handler.h"
#include "directives/data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace zelk {
namespace {

Value number(std::int32_t n) { return Value{ValueKind::Number, n, {}}; }
Value unresolved() { return Value{ValueKind::Unresolved, 0, {}}; }

// These two stand in for the table row of nop: the opcode arrives as the handler's argument, the
// cycles through the statement.
constexpr std::uint16_t nopOpcode = 0x01;
constexpr std::uint16_t nopCycles = 2;

// The bytes of the statement from its first address on, "--" for a location left unwritten.
std::string placedBytes(const Assembler& as) {
  // Must run before endStatement, which moves the counter off the first address and clears the
  // byte count this loop depends on.
  std::string dump;
  for (std::uint32_t i = 0; i < as.statement.byteCount; ++i) {
    // The sum is wider than 16 bits, so the cast wraps a statement that runs past 0xffff round to
    // address 0.
    auto address = static_cast<std::uint16_t>(as.location.locationCounter + i);
    // Room for two characters and the terminating NUL.
    char cell[4];
    if (as.image.isUsed(address))
      std::snprintf(cell, sizeof cell, "%02X", as.image.byteAt(address));
    else
      std::snprintf(cell, sizeof cell, "--");
    dump += dump.empty() ? "" : " ";
    dump += cell;
  }
  return dump;
}

// Calls a handler of a row whose operand is one expression, with that value on the stack.
ErrorCode runWith(Assembler& as, Handler handler, std::uint16_t argument, const Value& value) {
  EXPECT_EQ(ErrorCode::None, as.values.push(value));
  // The form stays Absent even though a value was pushed; Present is set only for rows whose
  // operand is optional.
  as.operand.operandForm = OperandForm::Absent;
  return handler(as, argument);
}

// Calls a handler of a row with an optional operand, as the parser leaves it: operandForm 1
// and the value on the stack when present, operandForm 0 and nothing when absent.
ErrorCode runOptional(Assembler& as, Handler handler, std::uint16_t argument,
                      const std::optional<Value>& value) {
  // Set on each call, so a Present left by an earlier statement on the same Assembler cannot
  // announce an operand that was not pushed.
  as.operand.operandForm = OperandForm::Absent;
  if (value) {
    EXPECT_EQ(ErrorCode::None, as.values.push(*value));
    as.operand.operandForm = OperandForm::Present;
  }
  return handler(as, argument);
}

// A nop statement: the statement processor presets the row's cycles before the handler.
ErrorCode runNop(Assembler& as, const std::optional<Value>& count) {
  // Presetting the cycles lets a test tell a refused count, which leaves 2, from an accepted one,
  // which replaces it with the total.
  as.statement.cycleCount = nopCycles;
  return runOptional(as, nopDirective, nopOpcode, count);
}

// Ends the statement as the statement processor does: the counter advances by its bytes.
void endStatement(Assembler& as) {
  // The counter has to advance before the reset below discards byteCount. For a one-byte nop at
  // 0x1000 this gives 0x1001.
  as.location.locationCounter =
      static_cast<std::uint16_t>(as.location.locationCounter + as.statement.byteCount);
  // The segment is read after the handler has run, so the statement following a segment directive
  // starts with the flags of the new segment.
  as.statement.reset(as.location.currentSegment);
  // Drops an operand the handler may have left, which the next statement would otherwise find on
  // the stack.
  as.values.clear();
}

// Accepted origins run from -32768 to 65535, negative ones folded into 16 bits: -1 becomes 0xffff
// and -32768 becomes 0x8000. Errors come in two sorts: a refused origin leaves the counter at
// 0x0200 and shows no value, while OutsideMemory is reported after the counter has moved.
TEST(OrgDirective, MovesTheCounterOrLeavesItOnAnError) {
  struct Case {
    const char* source;
    int pass;
    // An int, so that -1 lies outside the 16-bit addresses and can mean "none".
    int usedAddress; // a location already written, -1 for none
    std::uint16_t memsizeLimit;
    Value value;
    ErrorCode error;
    std::uint16_t counter; // the counter afterwards; it starts at 0x0200
    bool valueLine;
  };
  // The memory limit is exclusive, and 0 means no limit: with 0x1000 the origin 0x0fff passes and
  // 0x1000 is reported. Only the origin's own address is tested for earlier use, so one just above
  // a used location is accepted.
  const Case cases[] = {
      {"org $1000", 1, -1, 0, number(0x1000), ErrorCode::None, 0x1000, true},
      {"org 65535", 1, -1, 0, number(65535), ErrorCode::None, 0xffff, true},
      {"org -1", 1, -1, 0, number(-1), ErrorCode::None, 0xffff, true},
      {"org -32768", 1, -1, 0, number(-32768), ErrorCode::None, 0x8000, true},
      {"org -32769", 1, -1, 0, number(-32769), ErrorCode::ValueOutOfRange, 0x0200, false},
      {"org 65536", 1, -1, 0, number(65536), ErrorCode::ValueOutOfRange, 0x0200, false},
      {"org later", 1, -1, 0, unresolved(), ErrorCode::UndefinedLabel, 0x0200, false},
      {"org onto used, pass 1", 1, 0x1000, 0, number(0x1000), ErrorCode::InvalidOrigin, 0x0200,
       false},
      {"org onto used, pass 2", 2, 0x1000, 0, number(0x1000), ErrorCode::None, 0x1000, true},
      {"org just above used", 1, 0x0fff, 0, number(0x1000), ErrorCode::None, 0x1000, true},
      {"org below memsize", 1, -1, 0x1000, number(0x0fff), ErrorCode::None, 0x0fff, true},
      {"org at memsize", 1, -1, 0x1000, number(0x1000), ErrorCode::OutsideMemory, 0x1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.pass = c.pass;
    as.location.locationCounter = 0x0200;
    as.location.memsizeLimit = c.memsizeLimit;
    // The byte written is 0; it is the put itself that marks the location used.
    if (c.usedAddress >= 0)
      as.image.put(static_cast<std::uint16_t>(c.usedAddress), 0);
    EXPECT_EQ(c.error, runWith(as, orgDirective, 0, c.value));
    EXPECT_EQ(c.counter, as.location.locationCounter);
    EXPECT_EQ(c.valueLine, as.statement.valueLine);
    if (c.valueLine) {
      EXPECT_EQ(c.counter, as.statement.shownValue);
    }
    // An org places nothing, so endStatement leaves the counter on the new origin. The operand is
    // taken off the stack on failure too.
    EXPECT_EQ(0, as.statement.byteCount);
    EXPECT_TRUE(as.values.empty());
  }
}

// The statement processor does not define the label of a line that shows a value of its own,
// so a successful org names its label itself, after the new origin.
TEST(OrgDirective, LabelNamesTheNewOrigin) {
  Assembler as;
  as.run.pass = 1;
  // No segment directive runs here, so the segment and the statement's flags are both set by hand.
  as.location.currentSegment = segment::data;
  as.statement.reset(segment::data);
  as.statement.label = "table";
  EXPECT_EQ(ErrorCode::None, runWith(as, orgDirective, 0, number(0x2000)));
  // The pointer is used again after the second org, to see that the refused redefinition left the
  // first value in place.
  const Symbol* table = as.symbols.find("table");
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(SymbolKind::Fixed, table->kind);
  EXPECT_EQ(0x2000, table->value);
  EXPECT_EQ(0x10, table->flags); // the data section, no size class
  endStatement(as);

  // The same label on a second org is a redefinition; the origin still moves.
  as.statement.label = "table";
  EXPECT_EQ(ErrorCode::RedefinitionOfLabel, runWith(as, orgDirective, 0, number(0x3000)));
  EXPECT_EQ(0x3000, as.location.locationCounter);
  EXPECT_EQ(0x2000, table->value);
  endStatement(as);

  // Pass 2 checks the label against its pass-1 value.
  as.run.pass = 2;
  as.statement.label = "table";
  EXPECT_EQ(ErrorCode::None, runWith(as, orgDirective, 0, number(0x2000)));
  endStatement(as);
  as.statement.label = "table";
  EXPECT_EQ(ErrorCode::PhaseError, runWith(as, orgDirective, 0, number(0x2100)));
}

TEST(OrgDirective, LabelOutsideMemoryIsDefinedAndFailedOrgLeavesItToTheStatement) {
  Assembler as;
  as.run.pass = 1;
  as.location.memsizeLimit = 0x1000;
  as.statement.label = "high";
  // The error does not stop the label: the counter has already moved to 0x1000, and the label is
  // defined there.
  EXPECT_EQ(ErrorCode::OutsideMemory, runWith(as, orgDirective, 0, number(0x1000)));
  ASSERT_NE(nullptr, as.symbols.find("high"));
  EXPECT_EQ(0x1000, as.symbols.find("high")->value);
  endStatement(as);

  // A refused origin shows no value, so the statement processor defines the label at the
  // unchanged counter.
  as.statement.label = "bad";
  EXPECT_EQ(ErrorCode::ValueOutOfRange, runWith(as, orgDirective, 0, number(65536)));
  EXPECT_FALSE(as.statement.valueLine);
  EXPECT_EQ(nullptr, as.symbols.find("bad"));
}

// The image outlives pass 1, so in pass 2 the first org already meets the byte placed earlier at
// 0x1000. Applying the used-memory check in both passes would reject every program that is
// assembled twice at the same origin.
TEST(OrgDirective, SecondOriginOntoUsedCodeIsRefusedInPassOneOnly) {
  Assembler as;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    as.run.pass = pass;
    // Counters and segment start afresh for each pass, while the image and symbols are kept.
    as.location = LocationState{};
    as.statement.reset(segment::code);
    EXPECT_EQ(ErrorCode::None, runWith(as, orgDirective, 0, number(0x1000)));
    endStatement(as);
    EXPECT_EQ(ErrorCode::None, runNop(as, std::nullopt));
    endStatement(as);
    ErrorCode expected = pass == 1 ? ErrorCode::InvalidOrigin : ErrorCode::None;
    EXPECT_EQ(expected, runWith(as, orgDirective, 0, number(0x1000)));
    // The refused org in pass 1 leaves the counter behind the one-byte nop, at 0x1001; in pass 2
    // it goes back to 0x1000.
    EXPECT_EQ(pass == 1 ? 0x1001 : 0x1000, as.location.locationCounter);
  }
}

TEST(SegmentDirective, EachSegmentKeepsItsOwnCounter) {
  Assembler as;
  as.run.pass = 1;
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::code));
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, runWith(as, orgDirective, 0, number(0x100)));
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, runNop(as, std::nullopt));
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::data));
  // A segment not used before starts at 0, whatever the counter of the segment being left.
  EXPECT_EQ(0, as.location.locationCounter);
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, runWith(as, orgDirective, 0, number(0x2000)));
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, runWith(as, byteData, 0, number(1)));
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::code));
  // Code resumes where it stopped: origin 0x100 plus one nop byte.
  EXPECT_EQ(0x101, as.location.locationCounter);
  endStatement(as);
  EXPECT_EQ(ErrorCode::None, runNop(as, std::nullopt));
  EXPECT_EQ("01", placedBytes(as));
  endStatement(as);
  EXPECT_EQ(0x102, as.location.locationCounter);

  // Selecting the segment in use changes nothing; the data counter waits where it was left.
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::code));
  EXPECT_EQ(0x102, as.location.locationCounter);
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::data));
  EXPECT_EQ(segment::data, as.location.currentSegment);
  // Origin 0x2000 plus the single byte placed by byteData.
  EXPECT_EQ(0x2001, as.location.locationCounter);

  // A counter at or above the memory size is reported, and kept.
  as.location.memsizeLimit = 0x2000;
  // Leaving data saves its 0x2001, so that coming back meets the new limit of 0x2000; the bss
  // counter of 0 is below it.
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::bss));
  EXPECT_EQ(0, as.location.locationCounter);
  EXPECT_EQ(ErrorCode::OutsideMemory, segmentDirective(as, segment::data));
  EXPECT_EQ(0x2001, as.location.locationCounter);
}

// The count must be 1 to 65535. The byte-data flag 0x01 is set only when the count is accepted, so
// a refused line leaves the label without a size class.
TEST(ReserveDirective, PlacesZerosOrRefusesTheCount) {
  struct Case {
    const char* source;
    Value value;
    ErrorCode error;
    std::uint32_t bytes;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"ds 1", number(1), ErrorCode::None, 1, 0x01},
      {"rmb 3", number(3), ErrorCode::None, 3, 0x01},
      {"ds 65535", number(65535), ErrorCode::None, 65535, 0x01},
      {"ds 0", number(0), ErrorCode::ValueOutOfRange, 0, 0x00},
      {"ds -1", number(-1), ErrorCode::ValueOutOfRange, 0, 0x00},
      {"ds 65536", number(65536), ErrorCode::ValueOutOfRange, 0, 0x00},
      {"ds later", unresolved(), ErrorCode::UndefinedLabel, 0, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.pass = 1;
    EXPECT_EQ(c.error, runWith(as, reserveDirective, 0, c.value));
    EXPECT_EQ(c.bytes, as.statement.byteCount);
    EXPECT_EQ(c.flags, as.statement.labelFlags);
    // The image reports a used location as its byte with 0x100 added, so 0x100 is a written zero
    // rather than an untouched location.
    for (std::uint32_t i = 0; i < c.bytes; ++i)
      ASSERT_EQ(0x100, as.image.get(static_cast<std::uint16_t>(i))) << i;
    // The location just past the block stays unused. For a refused count this is address 0, which
    // shows that nothing was written at all.
    EXPECT_FALSE(as.image.isUsed(static_cast<std::uint16_t>(c.bytes)));
  }
}

// The byte that meets the problem is still written and counted, then the loop ends. From 0x1000
// the third zero replaces the 0x55 at 0x1002, giving three bytes out of five and leaving 0x1003
// alone.
TEST(ReserveDirective, StopsAtTheFirstMemoryProblem) {
  Assembler as;
  as.run.pass = 1;
  as.location.locationCounter = 0x1000;
  as.image.put(0x1002, 0x55);
  EXPECT_EQ(ErrorCode::OverwritingMemory, runWith(as, reserveDirective, 0, number(5)));
  EXPECT_EQ("00 00 00", placedBytes(as));
  EXPECT_FALSE(as.image.isUsed(0x1003));
  endStatement(as);

  // The counter now stands at 0x1003, already above this limit, so the first byte fails and the
  // count is 1.
  as.location.memsizeLimit = 0x1000;
  EXPECT_EQ(ErrorCode::OutsideMemory, runWith(as, reserveDirective, 0, number(5)));
  EXPECT_EQ(1, as.statement.byteCount);
}

TEST(ReserveDirective, BssAdvancesTheCounterWithoutTouchingTheImage) {
  Assembler as;
  as.run.pass = 1;
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::bss));
  // Gives the statement the bss section bits, to which the reservation adds byte data: 0x20 and
  // 0x01 make 0x21.
  as.statement.reset(segment::bss);
  EXPECT_EQ(ErrorCode::None, runWith(as, reserveDirective, 0, number(10)));
  EXPECT_EQ(0x21, as.statement.labelFlags); // bss section, byte data
  EXPECT_EQ("-- -- -- -- -- -- -- -- -- --", placedBytes(as));
  endStatement(as);
  EXPECT_EQ(10, as.location.locationCounter);

  // The same reservation in the data segment writes zeros and marks them used.
  EXPECT_EQ(ErrorCode::None, segmentDirective(as, segment::data));
  // The data counter also starts at 0, on addresses the bss block has just covered. No overwrite
  // is reported, because bss never marked them used.
  EXPECT_EQ(ErrorCode::None, runWith(as, reserveDirective, 0, number(2)));
  EXPECT_EQ("00 00", placedBytes(as));
}

// The boundary may be 2 to 65535 and need not be a power of two. At 0x8000, or 32768, the
// remainder by 3 is 2, so one byte is padded. With no operand the rows pad as for a boundary of 2,
// and a counter already on a multiple gets nothing.
TEST(AlignDirective, PadsUpToTheNextMultiple) {
  struct Case {
    const char* source;
    std::uint16_t counter;
    std::optional<Value> boundary;
    ErrorCode error;
    std::uint32_t padding;
  };
  const Case cases[] = {
      {"align at $1001", 0x1001, std::nullopt, ErrorCode::None, 1},
      {"align at $1000", 0x1000, std::nullopt, ErrorCode::None, 0},
      {"align 4 at $1001", 0x1001, number(4), ErrorCode::None, 3},
      {"align 4 at $1004", 0x1004, number(4), ErrorCode::None, 0},
      {"align 3 at $8000", 0x8000, number(3), ErrorCode::None, 1},
      {"align 256 at $ffff", 0xffff, number(256), ErrorCode::None, 1},
      {"align 65535 at 1", 0x0001, number(65535), ErrorCode::None, 65534},
      {"align 65535 at $ffff", 0xffff, number(65535), ErrorCode::None, 0},
      {"align 1", 0x1001, number(1), ErrorCode::ValueOutOfRange, 0},
      {"align 0", 0x1001, number(0), ErrorCode::ValueOutOfRange, 0},
      {"align 65536", 0x1001, number(65536), ErrorCode::ValueOutOfRange, 0},
      {"align later", 0x1001, unresolved(), ErrorCode::UndefinedLabel, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.pass = 1;
    as.location.currentSegment = segment::data;
    as.statement.reset(segment::data);
    as.location.locationCounter = c.counter;
    EXPECT_EQ(c.error, runOptional(as, alignDirective, 1, c.boundary));
    EXPECT_EQ(c.padding, as.statement.byteCount);
    // Padding adds no size class: the flags stay at the data section's 0x10, whether or not the
    // boundary was accepted.
    EXPECT_EQ(0x10, as.statement.labelFlags);
    for (std::uint32_t i = 0; i < c.padding; ++i)
      ASSERT_EQ(0x100, as.image.get(static_cast<std::uint16_t>(c.counter + i))) << i;
  }
}

// Values 1 to 16 act as powers of two and 256 to 65535 as byte counts, with 17 to 255 refused. So
// 12 gives 4096, while 16 and 65536 both come to 65536, which is 0 in 16 bits and means no limit.
// 65537 is refused rather than cut down to 1.
TEST(MemsizeDirective, SetsTheLimitOrKeepsIt) {
  struct Case {
    Value value;
    ErrorCode error;
    std::uint16_t limit; // it starts at 0x1234
  };
  const Case cases[] = {
      {number(12), ErrorCode::None, 4096},
      {number(1), ErrorCode::None, 2},
      {number(15), ErrorCode::None, 0x8000},
      {number(0), ErrorCode::None, 0},
      {number(16), ErrorCode::None, 0},
      {number(65536), ErrorCode::None, 0},
      {number(256), ErrorCode::None, 256},
      {number(0x8000), ErrorCode::None, 0x8000},
      {number(65535), ErrorCode::None, 65535},
      {number(17), ErrorCode::ValueOutOfRange, 0x1234},
      {number(100), ErrorCode::ValueOutOfRange, 0x1234},
      {number(255), ErrorCode::ValueOutOfRange, 0x1234},
      {number(-1), ErrorCode::ValueOutOfRange, 0x1234},
      {number(65537), ErrorCode::ValueOutOfRange, 0x1234},
      {unresolved(), ErrorCode::UndefinedLabel, 0x1234},
  };
  for (const Case& c : cases) {
    // Unresolved values carry the number 0, so they need a name of their own to be told from the
    // row for 0.
    SCOPED_TRACE(c.value.kind == ValueKind::Unresolved ? "later" : std::to_string(c.value.number));
    Assembler as;
    as.location.memsizeLimit = 0x1234;
    EXPECT_EQ(c.error, runWith(as, memsizeDirective, 0, c.value));
    EXPECT_EQ(c.limit, as.location.memsizeLimit);
  }
}

// The lowest address accepted is -32767, one above that of org. An address at or above the memory
// size is refused and the old start kept, where org would move and then report. An undefined label
// is no error here: it sets the start to 0 and shows that value.
TEST(EndDirective, SetsTheStartAddressWithinRange) {
  struct Case {
    const char* source;
    std::uint16_t memsizeLimit;
    std::optional<Value> address;
    ErrorCode error;
    std::uint16_t start; // it starts at 0x1234, as left by an earlier end
    bool valueLine;
  };
  const Case cases[] = {
      {"end", 0, std::nullopt, ErrorCode::None, 0x1234, false},
      {"end $1000", 0, number(0x1000), ErrorCode::None, 0x1000, true},
      {"end 65535", 0, number(65535), ErrorCode::None, 0xffff, true},
      {"end -32767", 0, number(-32767), ErrorCode::None, 0x8001, true},
      {"end -32768", 0, number(-32768), ErrorCode::ValueOutOfRange, 0x1234, false},
      {"end 65536", 0, number(65536), ErrorCode::ValueOutOfRange, 0x1234, false},
      {"end $fff, memsize $1000", 0x1000, number(0x0fff), ErrorCode::None, 0x0fff, true},
      {"end $1000, memsize $1000", 0x1000, number(0x1000), ErrorCode::ValueOutOfRange, 0x1234,
       false},
      {"end -1, memsize $1000", 0x1000, number(-1), ErrorCode::ValueOutOfRange, 0x1234, false},
      {"end later, memsize $1000", 0x1000, unresolved(), ErrorCode::None, 0x0000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.location.memsizeLimit = c.memsizeLimit;
    // Neither 0 nor an address from the table, so a start that was kept can be told from one that
    // was set.
    as.location.startAddress = 0x1234;
    EXPECT_EQ(c.error, runOptional(as, endDirective, 0, c.address));
    EXPECT_EQ(c.start, as.location.startAddress);
    EXPECT_EQ(c.valueLine, as.statement.valueLine);
    if (c.valueLine) {
      EXPECT_EQ(c.start, as.statement.shownValue);
    }
    EXPECT_TRUE(as.values.empty());
  }
}

// The count must be 1 to 32767, and the cycles are 2 for each nop, held at 99: 49 gives 98, while
// 50 would give 100 and shows 99. The 65537 row would pass as 1 if the count were cut to 16 bits
// before the check.
TEST(NopDirective, RepeatsTheOpcodeAndCountsCycles) {
  struct Case {
    const char* source;
    std::optional<Value> count;
    ErrorCode error;
    std::uint32_t bytes;
    std::uint16_t cycles; // the row's 2 stay when the handler refuses
  };
  const Case cases[] = {
      {"nop", std::nullopt, ErrorCode::None, 1, 2},
      {"nop 3", number(3), ErrorCode::None, 3, 6},
      {"nop 49", number(49), ErrorCode::None, 49, 98},
      {"nop 50", number(50), ErrorCode::None, 50, 99},
      {"nop 60", number(60), ErrorCode::None, 60, 99},
      {"nop 32767", number(32767), ErrorCode::None, 32767, 99},
      {"nop 0", number(0), ErrorCode::ValueOutOfRange, 0, 2},
      {"nop -1", number(-1), ErrorCode::ValueOutOfRange, 0, 2},
      {"nop $8000", number(0x8000), ErrorCode::ValueOutOfRange, 0, 2},
      {"nop 65535", number(65535), ErrorCode::ValueOutOfRange, 0, 2},
      {"nop 65537", number(65537), ErrorCode::ValueOutOfRange, 0, 2},
      {"nop later", unresolved(), ErrorCode::UndefinedLabel, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.pass = 1;
    EXPECT_EQ(c.error, runNop(as, c.count));
    EXPECT_EQ(c.bytes, as.statement.byteCount);
    EXPECT_EQ(c.cycles, as.statement.cycleCount);
    // 0x101 is the opcode 0x01 in a used location.
    for (std::uint32_t i = 0; i < c.bytes; ++i)
      ASSERT_EQ(0x101, as.image.get(static_cast<std::uint16_t>(i))) << i;
  }
}

TEST(NopDirective, StopsAtAMemoryProblemAndPlacesWideOpcodesHighByteFirst) {
  Assembler as;
  as.run.pass = 1;
  as.location.locationCounter = 0x1000;
  as.location.memsizeLimit = 0x1000;
  EXPECT_EQ(ErrorCode::OutsideMemory, runNop(as, number(5)));
  // The first opcode lands on the limit itself and is counted; the other four are not placed.
  EXPECT_EQ(1, as.statement.byteCount);
  endStatement(as);

  // Lifts the limit, since the counter is now at 0x1001 and would fail again.
  as.location.memsizeLimit = 0;
  // An opcode above 0xff takes two bytes, so a count of 2 places four.
  EXPECT_EQ(ErrorCode::None, runOptional(as, nopDirective, 0x1234, number(2)));
  EXPECT_EQ("12 34 12 34", placedBytes(as));
}

// State 0 means optimizing and -1 means switched off by noopt, whose argument 0xffff is -1 in 16
// signed bits. State 1 is left alone by both directives, so source text cannot undo it.
TEST(OptimizeDirective, SwitchesUnlessOffForTheWholeRun) {
  struct Case {
    const char* source;
    std::int16_t before;
    std::uint16_t argument;
    std::int16_t after;
  };
  const Case cases[] = {
      {"noopt", 0, 0xffff, -1}, {"opt after noopt", -1, 0, 0},
      {"opt", 0, 0, 0},         {"noopt twice", -1, 0xffff, -1},
      {"opt with -n", 1, 0, 1}, {"noopt with -n", 1, 0xffff, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.options.optimizeState = c.before;
    EXPECT_EQ(ErrorCode::None, optimizeDirective(as, c.argument));
    EXPECT_EQ(c.after, as.options.optimizeState);
  }
}

} // namespace
} // namespace zelk
