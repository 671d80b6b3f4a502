/*
 * Tests cmapDirective by putting values straight on an assembler's stack, without parsing any
 * source text. runCmap sets the operand form, pushes the values and calls the directive;
 * changedEntries then turns the map into a short string that shows only what differs from the
 * identity, so one comparison covers all 256 entries. The tables run each case on a fresh
 * Assembler, while the last two tests run several steps on one to show how they build on each
 * other. The last test also follows the map into the bytes that byteData places.
 */
#include "directives/character_map.h"

#include "core/assembler.h"
#include "directives/data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zelk {
namespace {

Value number(std::int32_t n) { return Value{ValueKind::Number, n, {}}; }
Value text(const char* s) { return Value{ValueKind::String, 0, s}; }
// Stands for a forward reference, a name without a value yet, which the directive answers with
// UndefinedLabel.
Value unresolved() { return Value{ValueKind::Unresolved, 0, {}}; }

// The entries that differ from the identity, as "index>byte" in hex.
std::string changedEntries(const CharacterMap& characterMap) {
  std::string dump;
  for (int b = 0; b < 256; ++b) {
    int mapped = characterMap.map[static_cast<std::size_t>(b)];
    if (mapped == b)
      continue;
    // An entry such as "30>01" takes five characters and the terminating zero, so eight are enough
    // for two-digit values.
    char entry[8];
    std::snprintf(entry, sizeof entry, "%02x>%02x", b, mapped);
    dump += dump.empty() ? "" : " ";
    dump += entry;
  }
  return dump;
}

// Pushes the operand values as the parser leaves them and runs cmap, which empties the stack.
ErrorCode runCmap(Assembler& as, std::int16_t form, const std::vector<Value>& values) {
  // The tests pass 0 for no operand, 1 for a single value and 2 for a start with items after it.
  // The directive chooses by this form, not by the number of values.
  as.operand.operandForm = static_cast<OperandForm>(form);
  for (const Value& value : values)
    EXPECT_EQ(ErrorCode::None, as.values.push(value));
  ErrorCode error = cmapDirective(as, 0);
  // Checked after errors as well, because values left behind would become operands of the next
  // statement.
  EXPECT_TRUE(as.values.empty());
  return error;
}

TEST(CmapDirective, StoresEntriesFromTheStartUpward) {
  struct Case {
    // Only labels the case in a failure message; the values below are what the directive gets.
    const char* source;
    std::vector<Value> values;
    // The whole difference from the identity, so a case also fails when an entry it does not name
    // was changed.
    const char* changed;
    ErrorCode error;
  };
  const Case cases[] = {
      // The start: one character, or a number from -128 to 255 taken as its low 8 bits.
      {"cmap \"0\",1,2", {text("0"), number(1), number(2)}, "30>01 31>02", ErrorCode::None},
      {"cmap $30,\"ab\",7",
       {number(0x30), text("ab"), number(7)},
       "30>61 31>62 32>07",
       ErrorCode::None},
      {"cmap -1,$41", {number(-1), number(0x41)}, "ff>41", ErrorCode::None},
      {"cmap -128,0", {number(-128), number(0)}, "80>00", ErrorCode::None},
      {"cmap \"\\xe9\" as one byte,0", {text("\xe9"), number(0)}, "e9>00", ErrorCode::None},
      {"cmap \"\\\",0", {text("\\"), number(0)}, "5c>00", ErrorCode::None},
      // A start string is counted as written: an escape sequence is two characters.
      {"cmap \"\\n\",0", {text("\\n"), number(0)}, "", ErrorCode::ValueOutOfRange},
      {"cmap \"\",0", {text(""), number(0)}, "", ErrorCode::ValueOutOfRange},
      {"cmap \"ab\",0", {text("ab"), number(0)}, "", ErrorCode::ValueOutOfRange},
      {"cmap 256,0", {number(256), number(0)}, "", ErrorCode::ValueOutOfRange},
      {"cmap -129,0", {number(-129), number(0)}, "", ErrorCode::ValueOutOfRange},
      {"cmap later,0", {unresolved(), number(0)}, "", ErrorCode::UndefinedLabel},
      // Items: strings character by character as written, numbers from -128 to 255.
      {"cmap $30,\"\\n\"", {number(0x30), text("\\n")}, "30>5c 31>6e", ErrorCode::None},
      {"cmap $30,\"\\xff\" as one byte", {number(0x30), text("\xff")}, "30>ff", ErrorCode::None},
      {"cmap $30,-128,255",
       {number(0x30), number(-128), number(255)},
       "30>80 31>ff",
       ErrorCode::None},
      {"cmap $30,\"\",1", {number(0x30), text(""), number(1)}, "30>01", ErrorCode::None},
      // An error stops the list; what was stored before it stays.
      {"cmap $30,1,256,2",
       {number(0x30), number(1), number(256), number(2)},
       "30>01",
       ErrorCode::ValueOutOfRange},
      {"cmap $30,1,-129",
       {number(0x30), number(1), number(-129)},
       "30>01",
       ErrorCode::ValueOutOfRange},
      {"cmap $30,1,later,2",
       {number(0x30), number(1), unresolved(), number(2)},
       "30>01",
       ErrorCode::UndefinedLabel},
      // Entry 255 is the last one.
      {"cmap 250,1,2,3,4,5,6,7",
       {number(250), number(1), number(2), number(3), number(4), number(5), number(6), number(7)},
       "fa>01 fb>02 fc>03 fd>04 fe>05 ff>06",
       ErrorCode::ValueOutOfRange},
      {"cmap 254,\"abc\"", {number(254), text("abc")}, "fe>61 ff>62", ErrorCode::ValueOutOfRange},
      {"cmap -1,1,\"\"", {number(-1), number(1), text("")}, "ff>01", ErrorCode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new Assembler for each case starts with the identity map, so no entry carries over from
    // the case before.
    Assembler as;
    EXPECT_EQ(c.error, runCmap(as, 2, c.values));
    // Compared even when an error is expected: "cmap $30,1,256,2" has to leave 30>01 and nothing
    // at 31.
    EXPECT_EQ(c.changed, changedEntries(as.characterMap));
  }
}

TEST(CmapDirective, OneValueFillsTheWholeMap) {
  struct Case {
    const char* source;
    Value value;
    // An int and not a byte, so that -1 can stay apart from 0xff, which is a valid fill.
    int byte; ///< every entry afterwards; -1 for the map left as it was
    ErrorCode error;
  };
  const Case cases[] = {
      {"cmap 0", number(0), 0x00, ErrorCode::None},
      {"cmap 255", number(255), 0xff, ErrorCode::None},
      {"cmap -1", number(-1), 0xff, ErrorCode::None},
      {"cmap -128", number(-128), 0x80, ErrorCode::None},
      {"cmap 256", number(256), -1, ErrorCode::ValueOutOfRange},
      {"cmap -129", number(-129), -1, ErrorCode::ValueOutOfRange},
      {"cmap later", unresolved(), -1, ErrorCode::UndefinedLabel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    // A map already changed shows that a refused fill leaves every entry alone.
    as.characterMap.map[0x41] = 0x61;
    EXPECT_EQ(c.error, runCmap(as, 1, {c.value}));
    // A refused fill has to leave just the entry set above, and the loop over the filled map does
    // not apply.
    if (c.byte < 0) {
      EXPECT_EQ("41>61", changedEntries(as.characterMap));
      continue;
    }
    // The entries are compared directly, as changedEntries would leave out the one whose index
    // equals the fill byte. ASSERT stops at the first wrong entry instead of reporting up to 256.
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(c.byte, as.characterMap.map[static_cast<std::size_t>(b)]) << "entry " << b;
  }
}

// The fill sets every entry to 0 and the second step puts 78, 79 and 7a into entries 0 to 2. The
// form without operand has to undo both, so it cannot merely restore the entries of the last cmap.
TEST(CmapDirective, NoOperandRestoresTheIdentity) {
  Assembler as;
  EXPECT_EQ(ErrorCode::None, runCmap(as, 1, {number(0)}));
  EXPECT_EQ(ErrorCode::None, runCmap(as, 2, {number(0), text("xyz")}));
  EXPECT_EQ(ErrorCode::None, runCmap(as, 0, {}));
  EXPECT_EQ("", changedEntries(as.characterMap));
}

TEST(CmapDirective, TranslatesTheStringsOfDbButNotItsNumbers) {
  Assembler as;
  // The start "a" is entry 0x61, and the 26 letters fill 0x61 to 0x7a, each with a value 0x20
  // below its index.
  EXPECT_EQ(ErrorCode::None, runCmap(as, 2, {text("a"), text("ABCDEFGHIJKLMNOPQRSTUVWXYZ")}));
  EXPECT_EQ("61>41 62>42 63>43 64>44 65>45 66>46 67>47 68>48 69>49 6a>4a 6b>4b 6c>4c 6d>4d "
            "6e>4e 6f>4f 70>50 71>51 72>52 73>53 74>54 75>55 76>56 77>57 78>58 79>59 7a>5a",
            changedEntries(as.characterMap));

  as.location.locationCounter = 0x100;
  // Pushed directly, since runCmap would run cmap on them; its earlier call left the stack empty.
  EXPECT_EQ(ErrorCode::None, as.values.push(text("abc")));
  // 97 is 0x61, the code of "a". The string's "a" comes out as 0x41 but the number stays 0x61,
  // which shows that only strings go through the map.
  EXPECT_EQ(ErrorCode::None, as.values.pushNumber(97));
  EXPECT_EQ(ErrorCode::None, byteData(as, 0));
  // ASSERT ends the test here on a wrong count, before the image is compared byte by byte.
  ASSERT_EQ(4u, as.statement.byteCount);
  const int placed[] = {0x41, 0x42, 0x43, 0x61};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(placed[i], as.image.byteAt(static_cast<std::uint16_t>(0x100 + i))) << "byte " << i;
}

} // namespace
} // namespace zelk
