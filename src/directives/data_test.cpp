/*
 * Calls the data and equate handlers directly on operand values built by hand, with no source text
 * parsed, and checks the error returned and what the handler left in the Assembler. A test sets
 * the pass, location, segment or label first, because the result depends on them, then lets
 * runHandler push the values and make the call. The outcome is read back as text by placedBytes or
 * describeSymbol, so one string comparison covers content, order and length. Two kinds of error
 * are kept apart: an operand out of range, which ends a list, and a memory problem, which waits in
 * statement.pendingError while the list goes on.
 */
#include "directives/data.h"

#include "core/assembler.h"
#include "core/handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zelk {
namespace {

Value number(std::int32_t n) { return Value{ValueKind::Number, n, {}}; }
Value text(const char* s) { return Value{ValueKind::String, 0, s}; }
// The number is 0 because the handlers count an unresolved operand as 0, and the equate test
// compares shownValue with this field.
Value unresolved() { return Value{ValueKind::Unresolved, 0, {}}; }

// The bytes of the statement from its first address on, "--" for a location left unwritten.
std::string placedBytes(const Assembler& as) {
  std::string dump;
  // Relies on the handler leaving locationCounter at the start of the statement and only raising
  // byteCount; a counter already moved on would shift the dump past the bytes.
  for (std::uint32_t i = 0; i < as.statement.byteCount; ++i) {
    // The cast keeps the address within 16 bits, so a statement running past 0xFFFF would be read
    // on from address 0.
    auto address = static_cast<std::uint16_t>(as.location.locationCounter + i);
    char cell[4];
    // Asks whether the location is used rather than looking at its value, so that a zero placed by
    // the handler shows as 00 and not as a gap.
    if (as.image.isUsed(address))
      std::snprintf(cell, sizeof cell, "%02X", as.image.byteAt(address));
    else
      std::snprintf(cell, sizeof cell, "--");
    dump += dump.empty() ? "" : " ";
    dump += cell;
  }
  return dump;
}

// Pushes the operand values as the parser leaves them and calls the handler; every data
// handler leaves the stack empty.
ErrorCode runHandler(Assembler& as, Handler handler, std::uint16_t argument,
                     const std::vector<Value>& values) {
  // Pushed in source order, so the first item lies deepest, at index 0, where the handlers start
  // reading.
  for (const Value& value : values)
    EXPECT_EQ(ErrorCode::None, as.values.push(value));
  ErrorCode error = handler(as, argument);
  // Holds after an error too: in a list stopped at its second item, the third must not be left for
  // the next statement.
  EXPECT_TRUE(as.values.empty());
  return error;
}

struct DataCase {
  const char* source;
  Handler handler;
  std::uint16_t argument;
  std::vector<Value> values;
  // Expected dump, including what was placed before an error; an empty string means that nothing
  // was placed.
  const char* bytes;
  ErrorCode error;
};

TEST(DataDirectives, PlaceItemsInOrderAndStopAtAnItemOutOfRange) {
  constexpr auto minLong = std::numeric_limits<std::int32_t>::min();
  // In db 1,256,2 the 1 is placed, 256 ends the list and 2 is not reached, hence the dump 01
  // beside the error. The fcb 'AB' row passes the number 0x4142, or 16706, which is above 255,
  // whereas the string "AB" would give two bytes. A doubled backslash here is one backslash in the
  // operand, so the handler itself has to decode the escape.
  const DataCase cases[] = {
      // Bytes: numbers from -128 to 255, strings byte by byte, forward references as zero.
      {"db -128,-1,0,255",
       byteData,
       0,
       {number(-128), number(-1), number(0), number(255)},
       "80 FF 00 FF",
       ErrorCode::None},
      {"db 256", byteData, 0, {number(256)}, "", ErrorCode::ValueOutOfRange},
      {"db -129", byteData, 0, {number(-129)}, "", ErrorCode::ValueOutOfRange},
      {"db 1,256,2",
       byteData,
       0,
       {number(1), number(256), number(2)},
       "01",
       ErrorCode::ValueOutOfRange},
      {"db \"AB\",0", byteData, 0, {text("AB"), number(0)}, "41 42 00", ErrorCode::None},
      {"db \"a\\n\"", byteData, 0, {text("a\\n")}, "61 0A", ErrorCode::None},
      {"db \"\\0\\x41\"", byteData, 0, {text("\\0\\x41")}, "00 41", ErrorCode::None},
      {"db \"\",1", byteData, 0, {text(""), number(1)}, "01", ErrorCode::None},
      {"db \"A\",later,255",
       byteData,
       0,
       {text("A"), unresolved(), number(255)},
       "41 00 FF",
       ErrorCode::None},
      {"fcc \"Hello\"", byteData, 0, {text("Hello")}, "48 65 6C 6C 6F", ErrorCode::None},
      {"fcb 'AB'", byteData, 0, {number(0x4142)}, "", ErrorCode::ValueOutOfRange},
      // Words: -32768 to 65535, high byte first.
      {"dw $1234,-1", wordData, 0, {number(0x1234), number(-1)}, "12 34 FF FF", ErrorCode::None},
      {"dw 65535,-32768",
       wordData,
       0,
       {number(65535), number(-32768)},
       "FF FF 80 00",
       ErrorCode::None},
      {"dw 65536", wordData, 0, {number(65536)}, "", ErrorCode::ValueOutOfRange},
      {"dw 1,-32769,2",
       wordData,
       0,
       {number(1), number(-32769), number(2)},
       "00 01",
       ErrorCode::ValueOutOfRange},
      {"dw later", wordData, 0, {unresolved()}, "00 00", ErrorCode::None},
      // Long words: every 32-bit value, most significant byte first.
      {"dd 65536", wordData, 1, {number(65536)}, "00 01 00 00", ErrorCode::None},
      {"dd -1", wordData, 1, {number(-1)}, "FF FF FF FF", ErrorCode::None},
      {"dd $7fffffff,min",
       wordData,
       1,
       {number(0x7fffffff), number(minLong)},
       "7F FF FF FF 80 00 00 00",
       ErrorCode::None},
      {"dd later,1",
       wordData,
       1,
       {unresolved(), number(1)},
       "00 00 00 00 00 00 00 01",
       ErrorCode::None},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.source);
    // A new Assembler for each row, so that bytes placed by one row cannot count as overwritten
    // memory in the next, which uses the same addresses.
    Assembler as;
    as.run.pass = 1;
    as.location.locationCounter = 0x1000;
    EXPECT_EQ(c.error, runHandler(as, c.handler, c.argument, c.values));
    EXPECT_EQ(c.bytes, placedBytes(as));
    // A range error is only returned, not stored, so this stays None even in the rows that expect
    // ValueOutOfRange.
    EXPECT_EQ(ErrorCode::None, as.statement.pendingError);
  }
}

TEST(DataDirectives, SetTheSizeClassAndKeepTheSection) {
  struct Case {
    const char* source;
    Handler handler;
    std::uint16_t argument;
    Value value;
    // The whole of labelFlags is compared, so a handler that set the size class but disturbed the
    // section part would fail as well.
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"db 1", byteData, 0, number(1), 0x11},
      {"db 256", byteData, 0, number(256), 0x11}, // set before the items are checked
      {"dw 1", wordData, 0, number(1), 0x12},
      {"dd 1", wordData, 1, number(1), 0x14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.pass = 1;
    as.location.currentSegment = segment::data;
    // The section part of the flags has to be there before the call, since the handler changes
    // only the size class.
    as.statement.reset(segment::data);
    (void)runHandler(as, c.handler, c.argument, {c.value});
    EXPECT_EQ(c.flags, as.statement.labelFlags);
  }
}

TEST(DataDirectives, CharacterMapTranslatesStringsButNotNumbers) {
  Assembler as;
  as.run.pass = 1;
  // Only 'A' is remapped; 'B' keeps the identity mapping of a new CharacterMap. The number 65 is
  // the code of 'A' and still comes out as 41.
  as.characterMap.map['A'] = 0xc1;
  EXPECT_EQ(ErrorCode::None, runHandler(as, byteData, 0, {text("AB"), number(65)}));
  EXPECT_EQ("C1 42 41", placedBytes(as));
}

TEST(DataDirectives, MemoryProblemsDoNotInterruptTheList) {
  Assembler as;
  as.run.pass = 1;
  // Marks the second address of the coming list as used, so the collision falls in the middle,
  // with one item before it and one after.
  as.image.put(0x1001, 0xee);
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::OverwritingMemory,
            runHandler(as, byteData, 0, {number(1), number(2), number(3)}));
  // The 02 shows that the colliding byte replaced the earlier EE, and the 03 that the list went on
  // after it.
  EXPECT_EQ("01 02 03", placedBytes(as));

  // The range error is the handler's own; the memory problem stays pending beside it.
  as.statement.reset(segment::code);
  as.location.locationCounter = 0x2000;
  // With the limit equal to the counter, the very first byte is already outside memory. The word 7
  // is placed and leaves OutsideMemory pending, then 65536 ends the list, and the handler returns
  // its own error in preference to the pending one.
  as.location.memsizeLimit = 0x2000;
  EXPECT_EQ(ErrorCode::ValueOutOfRange, runHandler(as, wordData, 0, {number(7), number(65536)}));
  EXPECT_EQ(ErrorCode::OutsideMemory, as.statement.pendingError);
  EXPECT_EQ("00 07", placedBytes(as));
}

TEST(DataDirectives, BssCountsTheBytesWithoutWritingThem) {
  Assembler as;
  as.run.pass = 1;
  as.location.currentSegment = segment::bss;
  EXPECT_EQ(ErrorCode::None, runHandler(as, byteData, 0, {text("AB"), number(1)}));
  EXPECT_EQ("-- -- --", placedBytes(as));
  EXPECT_EQ(ErrorCode::None, runHandler(as, wordData, 1, {number(-1)}));
  // The statement is not reset between the two calls, so their counts add up: 3 bytes from db and
  // 4 from dd.
  EXPECT_EQ(7, as.statement.byteCount);
}

// One equate line: the pass it is in, equ (0) or set (1), and its operand.
struct EquateStep {
  int pass;
  std::uint16_t argument;
  Value value;
  ErrorCode error;
};

std::string describeSymbol(Assembler& as, const char* name) {
  const Symbol* symbol = as.symbols.find(name);
  // Tested before the fields are read, as find gives a null pointer for a name that is not
  // defined.
  if (symbol == nullptr)
    return "none";
  const char* kind = symbol->kind == SymbolKind::Fixed      ? "Fixed"
                     : symbol->kind == SymbolKind::Variable ? "Variable"
                                                            : "other";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s %d flags %02x", kind, symbol->value, symbol->flags);
  return buffer;
}

TEST(EquateDirective, DefinesTheLabelByTheRedefinitionRules) {
  struct Case {
    const char* source;
    std::vector<EquateStep> steps;
    // The symbol after the last step, which for a refused redefinition is still the earlier
    // definition.
    const char* symbol;
  };
  const std::string name = "n";
  const EquateStep equ5 = {1, 0, number(5), ErrorCode::None};
  // In the row where later becomes 9, pass 1 fixes n at 0 and pass 2 offers 9, so the result is
  // PhaseError and n stays 0. A variable has no such check: pass 1 ends with n at 2, and pass 2
  // may set it to 1 again.
  const Case cases[] = {
      {"n equ 5", {equ5}, "Fixed 5 flags 50"},
      {"n equ -1", {{1, 0, number(-1), ErrorCode::None}}, "Fixed -1 flags 50"},
      {"n equ 5 / n equ 6",
       {equ5, {1, 0, number(6), ErrorCode::RedefinitionOfLabel}},
       "Fixed 5 flags 50"},
      {"n equ 5 / n equ 5",
       {equ5, {1, 0, number(5), ErrorCode::RedefinitionOfLabel}},
       "Fixed 5 flags 50"},
      {"n set 1 / n set 2",
       {{1, 1, number(1), ErrorCode::None}, {1, 1, number(2), ErrorCode::None}},
       "Variable 2 flags 50"},
      {"n set 1 / n equ 2",
       {{1, 1, number(1), ErrorCode::None}, {1, 0, number(2), ErrorCode::None}},
       "Fixed 2 flags 50"},
      {"n equ 1 / n set 2",
       {{1, 0, number(1), ErrorCode::None}, {1, 1, number(2), ErrorCode::RedefinitionOfLabel}},
       "Fixed 1 flags 50"},
      {"n equ later (0 in pass 1)", {{1, 0, unresolved(), ErrorCode::None}}, "Fixed 0 flags 50"},
      // Pass 2 repeats each assignment; a fixed value must come out as in pass 1.
      {"pass 2: n equ 5 again", {equ5, {2, 0, number(5), ErrorCode::None}}, "Fixed 5 flags 50"},
      {"pass 2: n equ later, now 9",
       {{1, 0, unresolved(), ErrorCode::None}, {2, 0, number(9), ErrorCode::PhaseError}},
       "Fixed 0 flags 50"},
      {"pass 2: n set 1 / n set 2, first again",
       {{1, 1, number(1), ErrorCode::None},
        {1, 1, number(2), ErrorCode::None},
        {2, 1, number(1), ErrorCode::None}},
       "Variable 1 flags 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    // The steps of a case share one Assembler, because each must meet the symbol that the steps
    // before it left.
    for (const EquateStep& step : c.steps) {
      as.run.pass = step.pass;
      as.statement.reset(segment::code);
      // Needed before each call: with an empty label the handler returns LabelMustBePresent before
      // it takes the operand or sets valueLine.
      as.statement.label = name;
      EXPECT_EQ(step.error, runHandler(as, equateDirective, step.argument, {step.value}));
      // The line shows the operand even when the label refuses it.
      EXPECT_TRUE(as.statement.valueLine);
      EXPECT_EQ(step.value.number, as.statement.shownValue);
      // An equate places nothing, so it must not move the statements that follow it.
      EXPECT_EQ(0, as.statement.byteCount);
    }
    EXPECT_EQ(c.symbol, describeSymbol(as, name.c_str()));
  }
}

TEST(EquateDirective, LabelDefinedByAStatementCannotBeEquated) {
  Assembler as;
  as.run.pass = 1;
  // Defined straight in the symbol table with flags other than the 0x50 of an equate, so that a
  // change made by the refused set would show.
  ASSERT_EQ(DefineResult::Done, as.symbols.define("loop", 0x100, SymbolKind::Fixed, 0x05, 1));
  as.statement.label = "loop";
  EXPECT_EQ(ErrorCode::RedefinitionOfLabel, runHandler(as, equateDirective, 1, {number(1)}));
  // 256 is 0x100 in decimal; kind, value and flags are all as first defined, although the set
  // asked for a variable with value 1.
  EXPECT_EQ("Fixed 256 flags 05", describeSymbol(as, "loop"));
}

} // namespace
} // namespace zelk
