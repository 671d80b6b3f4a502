/*
 * Checks the exact columns of listed lines, the cutting of long ones, and the page breaks and
 * headers. The fixture sends the listing to a file the host keeps in memory; statement() puts the
 * line text, location and bytes in place, a test then sets further statement fields, and
 * listStatementLine or listStructLine turns them into a line. The text is compared whole through
 * listing(), so a shift of one column fails. Tests that loop over cases empty the file between
 * them, because the Assembler is shared by all cases of a test.
 */
#include "listing/listing.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelk {
namespace {

// At page width 79 the 38 characters of the title, a gap of 79 - 38 - 10 = 31 blanks and the nine
// of the page field make 78, and the line end is the 79th.
const std::string header79 =
    "ZELK Assembler for M6800/1/2/3 [1.30].                               Page    1\n"
    "---------------------------------- PROG.ZLK ----------------------------------\n"
    "\n";

void setLine(Assembler& as, const std::string& text) {
  // The text must leave room for a NUL, by which the listing finds the length of the line. A
  // failed check leaves this helper but not the test that called it.
  ASSERT_LT(text.size(), sizeof as.input.lineBuffer);
  std::memset(as.input.lineBuffer, 0, sizeof as.input.lineBuffer);
  std::memcpy(as.input.lineBuffer, text.data(), text.size());
}

// A run whose listing goes to the memory file prog.lst, with page 1's header already written.
class ListingTest : public ::testing::Test {
protected:
  ListingTest() {
    as.run.listingStream = as.host.create("prog.lst");
    as.run.listing = as.run.listingStream.get();
    as.run.subtitle = "PROG.ZLK";
    as.run.pageNumber = 1;
    // Marks the page as begun: with -1 the first listed line would be followed by another header.
    as.run.pageLine = 0;
    // Needed by listStructLine, which lists nothing at level 0 or below; listStatementLine goes by
    // listThisLine instead.
    as.run.listingLevel = 1;
  }

  std::string listing() const { return as.ownHost->writing.at("prog.lst"); }

  // Starts a statement and sets it up as the source reader and a handler would leave it.
  void statement(const std::string& text, std::uint16_t location = 0,
                 const std::vector<std::uint8_t>& bytes = {}) {
    // Drops what the statement before left, such as its label, so tests set label, cycleCount,
    // valueLine and the like after this call.
    as.statement.reset(as.location.currentSegment);
    setLine(as, text);
    as.location.locationCounter = location;
    // The cast wraps an address past ffff to 0000, as the listing does when it reads the bytes
    // back.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      as.image.put(static_cast<std::uint16_t>(location + i), bytes[i]);
    as.statement.byteCount = static_cast<std::uint16_t>(bytes.size());
    as.statement.listThisLine = true;
  }

  void withCycles() {
    as.options.showCycles = true;
    // Moves with showCycles, as the text starts five columns further right. Left at 25, it would
    // let a cut line run five characters past the page width.
    as.options.textColumn = 30;
  }

  Assembler as;
};

// Address 0-6, bytes 7-22, the cycle field 23-27 with -c, the macro mark, the text.
TEST_F(ListingTest, InstructionWithCycles) {
  withCycles();
  statement("        lda     #1\n", 0x0100, {0x86, 0x01});
  as.statement.cycleCount = 2;
  listStatementLine(as);
  EXPECT_EQ("0100 : "
            "8601            "
            " [ 2]"
            " "
            "        lda     #1\n",
            listing());
  // Listing a statement clears its mark, so a second call for the same statement writes nothing.
  EXPECT_FALSE(as.statement.listThisLine);
  EXPECT_EQ(1, as.run.pageLine);
}

TEST_F(ListingTest, ByteFieldShowsEightBytesOrSevenAndDots) {
  struct Case {
    int count;
    const char* expected;
  };
  // Up to eight bytes are padded to 16 columns. Nine bytes show as seven, 14 digits, and two dots
  // fill the same 16, so the text stays in place.
  const Case cases[] = {
      {0, "0200 :                  x\n"},  {1, "0200 : 01               x\n"},
      {8, "0200 : 0102030405060708 x\n"},  {9, "0200 : 01020304050607.. x\n"},
      {10, "0200 : 01020304050607.. x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    as.ownHost->writing["prog.lst"].clear();
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i <= c.count; ++i)
      bytes.push_back(static_cast<std::uint8_t>(i));
    statement("x\n", 0x0200, bytes);
    // Without a label the case of no bytes would show blanks in place of its address.
    as.statement.label = "x";
    listStatementLine(as);
    EXPECT_EQ(c.expected, listing());
  }
}

TEST_F(ListingTest, BytesAreReadAcrossTheTopOfMemory) {
  // The second byte lies at ffff + 1, which wraps to 0000.
  statement(" dw $1234\n", 0xffff, {0x12, 0x34});
  listStatementLine(as);
  EXPECT_EQ("ffff : 1234              dw $1234\n", listing());
}

TEST_F(ListingTest, StorageInTheBssSegmentShowsItsAddressButNoBytes) {
  as.location.currentSegment = segment::bss;
  statement(" ds 4\n", 0x0010);
  // Set by hand, since passing bytes to statement() would put them in the image. The count still
  // makes the address show, but in bss the byte field stays blank, and ten bytes give no dots.
  as.statement.byteCount = 4;
  listStatementLine(as);
  statement(" ds 10\n", 0x0014);
  as.statement.byteCount = 10;
  listStatementLine(as);
  EXPECT_EQ("0010 =                   ds 4\n"
            "0014 =                   ds 10\n",
            listing());
}

TEST_F(ListingTest, LabelAloneShowsItsAddressAndCommentShowsNone) {
  statement("start\n", 0x0300);
  as.statement.label = "start";
  listStatementLine(as);
  // With neither bytes nor a label the address becomes seven blanks, which with 16 for the bytes
  // and one for the mark puts the text after 24. The cycle field then adds five more, though there
  // is no count to show.
  statement("; note\n", 0x0300);
  listStatementLine(as);
  withCycles();
  statement("; note\n", 0x0300);
  listStatementLine(as);
  EXPECT_EQ("0300 :                  start\n"
            "                        ; note\n"
            "                             ; note\n",
            listing());
}

TEST_F(ListingTest, CycleField) {
  struct Case {
    std::uint16_t cycles;
    const char* field;
  };
  // A count of three digits or more, which no instruction has, widens the field.
  const Case cases[] = {{0, "     "},  {2, " [ 2]"},    {12, " [12]"},    {98, " [98]"},
                        {99, " [  ]"}, {100, " [100]"}, {1234, " [1234]"}};
  withCycles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    as.ownHost->writing["prog.lst"].clear();
    statement(" nop\n", 0x0000, {0x01});
    as.statement.cycleCount = c.cycles;
    listStatementLine(as);
    EXPECT_EQ(std::string("0000 : 01              ") + c.field + "  nop\n", listing());
  }
}

TEST_F(ListingTest, LongNopShowsDotsAndNoCount) {
  withCycles();
  statement(" nop 50\n", 0x0400, std::vector<std::uint8_t>(50, 0x01));
  as.statement.cycleCount = 99;
  listStatementLine(as);
  EXPECT_EQ("0400 : 01010101010101.. [  ]  nop 50\n", listing());
}

TEST_F(ListingTest, ValueLines) {
  struct Case {
    std::int32_t value;
    const char* expected;
  };
  // Values from -32768 to 65535 show their low 16 bits. One below that range, -32769 is ffff7fff
  // and needs all eight digits, as its low half alone would read as 7fff, which is 32767. The
  // eight digits take up blanks of the byte field, so the text does not move.
  const Case cases[] = {
      {5, "0005 =                  n equ 5\n"},
      {-1, "ffff =                  n equ 5\n"},
      {65535, "ffff =                  n equ 5\n"},
      {-32768, "8000 =                  n equ 5\n"},
      {65536, "00010000 =              n equ 5\n"},
      {70000, "00011170 =              n equ 5\n"},
      {-32769, "ffff7fff =              n equ 5\n"},
      {-40000, "ffff63c0 =              n equ 5\n"},
      {INT32_MIN, "80000000 =              n equ 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    as.ownHost->writing["prog.lst"].clear();
    // The location differs from all the values, to show that a value line puts the value where the
    // address would be.
    statement("n equ 5\n", 0x1234);
    as.statement.label = "n";
    as.statement.valueLine = true;
    as.statement.shownValue = c.value;
    listStatementLine(as);
    EXPECT_EQ(c.expected, listing());
    EXPECT_FALSE(as.statement.listThisLine);
  }
}

TEST_F(ListingTest, ValueLineKeepsTheTextColumnWithCycles) {
  withCycles();
  statement("n equ 5\n");
  // A value line has no cycle count but leaves its five columns blank: the mark goes to column 28
  // and the text to 29, as on an instruction line.
  as.statement.valueLine = true;
  as.statement.shownValue = 5;
  listStatementLine(as);
  EXPECT_EQ("0005 =                       n equ 5\n", listing());
}

TEST_F(ListingTest, MacroLinesNeedListMacrosAndCarryTheMark) {
  statement(" lda #1\n", 0x0100, {0x86, 0x01});
  as.statement.fromMacro = true;
  listStatementLine(as);
  EXPECT_EQ("", listing());
  // The mark is cleared even though the line was held back, so turning listMacros on later does
  // not bring it out.
  EXPECT_FALSE(as.statement.listThisLine);

  as.options.listMacros = true;
  statement(" lda #1\n", 0x0100, {0x86, 0x01});
  as.statement.fromMacro = true;
  listStatementLine(as);
  statement("n equ 5\n");
  as.statement.fromMacro = true;
  as.statement.valueLine = true;
  as.statement.shownValue = 5;
  listStatementLine(as);
  EXPECT_EQ("0100 : 8601            > lda #1\n"
            "0005 =                 >n equ 5\n",
            listing());
}

TEST_F(ListingTest, UnmarkedLinesAreNotListed) {
  statement(" lda #1\n", 0x0100, {0x86, 0x01});
  as.statement.listThisLine = false;
  listStatementLine(as);
  // A value line needs the mark too: without it the call falls through to the plain check and
  // returns.
  as.statement.valueLine = true;
  listStatementLine(as);
  EXPECT_EQ("", listing());
  // The empty statement after a line read to its end finds the line already listed.
  statement(" nop\n", 0x0000, {0x01});
  listStatementLine(as);
  as.statement.byteCount = 0;
  listStatementLine(as);
  EXPECT_EQ("0000 : 01                nop\n", listing());
  EXPECT_EQ(1, as.run.pageLine);
}

TEST_F(ListingTest, LongLinesAreCutToThePageWidthInTheLineBuffer) {
  std::string hundred;
  for (int i = 0; i < 100; ++i)
    hundred += static_cast<char>('0' + i % 10);
  struct Case {
    const char* name;
    bool cycles;
    int width;
    std::size_t kept;
  };
  // The text kept is the page width less textColumn: 79 - 25 = 54, or 79 - 30 = 49 with cycles. At
  // width 200 there is room for 175, more than the line has.
  const Case cases[] = {
      {"width 79", false, 79, 54},
      {"width 79 with -c", true, 79, 49},
      {"width 60", false, 60, 35},
      {"width 200", false, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as.ownHost->writing["prog.lst"].clear();
    as.options.pageWidth = c.width;
    as.options.showCycles = c.cycles;
    as.options.textColumn = c.cycles ? 30 : 25;
    statement(hundred + "\n");
    listStatementLine(as);
    std::string text = hundred.substr(0, c.kept) + "\n";
    EXPECT_EQ(std::string(c.cycles ? 29 : 24, ' ') + text, listing());
    // The cut puts a line end and a NUL into the buffer itself, so later readers of lineBuffer see
    // the short line.
    EXPECT_EQ(text, as.input.lineBuffer);
    if (c.kept < 100) {
      // The line end counts toward the width: 24 blanks, 54 characters and the line end make 79.
      EXPECT_EQ(static_cast<std::size_t>(c.width), listing().size());
    }
  }
}

TEST_F(ListingTest, LineThatJustFitsIsKeptWhole) {
  // With its line end this line is 55 long, one over the 54 kept, so it does go through the cut,
  // which writes a line end where one already stood. In the second line the cut replaces the b.
  std::string fits(54, 'a');
  statement(fits + "\n");
  listStatementLine(as);
  statement(fits + "b\n");
  listStatementLine(as);
  EXPECT_EQ(std::string(24, ' ') + fits + "\n" + std::string(24, ' ') + fits + "\n", listing());
}

TEST_F(ListingTest, ValueAndStructureLinesAreCutToo) {
  std::string longLine = "n equ 5 " + std::string(100, ';') + "\n";
  statement(longLine);
  as.statement.valueLine = true;
  as.statement.shownValue = 5;
  listStatementLine(as);
  // Listing the value line has shortened lineBuffer, so the long text is put back to give
  // listStructLine something to cut.
  setLine(as, longLine);
  listStructLine(as, false, 0);
  std::string kept = longLine.substr(0, 54) + "\n";
  EXPECT_EQ("0005 =                  " + kept + std::string(24, ' ') + kept, listing());
}

TEST_F(ListingTest, PageBreaksAfterSixtyTwoLinesAtTheDefaultLength) {
  as.run.pageNumber = 0;
  // Has the first count write page 1's header. The page number goes from 0 to 1, and page 1 gets
  // no form feed.
  as.run.pageLine = -1;
  countListingLine(as);
  std::string lines;
  for (int i = 1; i <= 63; ++i) {
    std::string text = "; line " + std::to_string(i) + "\n";
    statement(text);
    listStatementLine(as);
    lines += std::string(24, ' ') + text;
    if (i == 62)
      lines += "\f"
               "ZELK Assembler for M6800/1/2/3 [1.30].                               Page    2\n"
               "---------------------------------- PROG.ZLK ----------------------------------\n"
               "\n";
  }
  EXPECT_EQ(header79 + lines, listing());
}

// The header is put together by hand; here it is compared with the documented printf formats
// at the page widths where they differ: the narrow and the wide header, and a caption that
// fits, one that is cut and none.
TEST_F(ListingTest, PageHeadersMatchTheirFormatsAtEveryWidth) {
  // Longer than the widest page, so it is cut to width - 3 characters, which leaves no dashes on
  // either side.
  const std::string longCaption(250, 'c');
  const char* captions[] = {"PROG.ZLK", "", longCaption.c_str()};
  const int widths[] = {60, 79, 90, 91, 131, 200};
  // Page 12345 outgrows the four columns of its field and makes the line one character longer.
  const int pages[] = {1, 9999, 12345};
  for (int width : widths) {
    for (const char* caption : captions) {
      for (int page : pages) {
        SCOPED_TRACE(std::to_string(width) + " " + caption + " " + std::to_string(page));
        as.ownHost->writing["prog.lst"].clear();
        as.options.pageWidth = width;
        as.run.subtitle = caption;
        // countListingLine raises the number before it writes the header.
        as.run.pageNumber = page - 1;
        as.run.pageLine = -1;
        countListingLine(as);
        char expected[1024];
        int length = 0;
        if (width <= 90)
          length = std::snprintf(expected, sizeof expected, "%s%*sPage %4d\n", programTitle,
                                 width - 48, "", page);
        else
          length = std::snprintf(expected, sizeof expected, "%s  %s%*sPage %4d\n", programTitle,
                                 copyrightText, width - 90, "", page);
        const std::string dashes(200, '-');
        const int kept = std::min(static_cast<int>(std::strlen(caption)), width - 3);
        // An odd rest puts the extra dash on the right: at width 60 PROG.ZLK leaves 49, 24 before
        // and 25 after.
        const int room = width - kept - 3;
        if (kept == 0)
          length += std::snprintf(expected + length, sizeof expected - length, "%.*s\n", width,
                                  dashes.c_str());
        else
          length += std::snprintf(expected + length, sizeof expected - length, "%.*s %.*s %.*s\n",
                                  room / 2, dashes.c_str(), kept, caption, (room + 1) / 2,
                                  dashes.c_str());
        // Every page but the first starts with a form feed.
        const std::string pageBreak = page == 1 ? "" : "\f";
        EXPECT_EQ(pageBreak + std::string(expected, static_cast<std::size_t>(length)) + "\n",
                  listing());
      }
    }
  }
}

TEST_F(ListingTest, StructureLines) {
  // Structure lines ignore this: they show without listMacros and carry no mark. Their value is
  // always four digits, and " =" with 18 blanks brings the text to the same column as elsewhere.
  as.statement.fromMacro = true;
  setLine(as, "count ds 2\n");
  listStructLine(as, true, 4);
  setLine(as, " struct point\n");
  listStructLine(as, false, 0);
  withCycles();
  setLine(as, "x ds 1\n");
  listStructLine(as, true, 0xabcd);
  setLine(as, " ends\n");
  listStructLine(as, false, 0);
  EXPECT_EQ("0004 =                  count ds 2\n"
            "                         struct point\n"
            "abcd =                       x ds 1\n"
            "                              ends\n",
            listing());
  EXPECT_EQ(4, as.run.pageLine);
}

TEST_F(ListingTest, StructureLinesFollowOnlyTheListingLevel) {
  as.statement.listThisLine = false;
  as.run.listingLevel = 0;
  setLine(as, "x ds 1\n");
  listStructLine(as, true, 1);
  EXPECT_EQ("", listing());
  as.run.listingLevel = 1;
  // The same line can be listed again without setLine, as listStructLine leaves lineBuffer as it
  // was. It neither needs nor changes listThisLine.
  listStructLine(as, true, 1);
  EXPECT_EQ("0001 =                  x ds 1\n", listing());
  EXPECT_FALSE(as.statement.listThisLine);
}

} // namespace
} // namespace zelk
