// Listing control in whole runs: list and nolist levels, page breaks on request, the page title,
// and how they meet paging options, macro expansions and the two passes.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

using test::assemble;
using test::codeLine;
using test::pageHeader;
using test::textLine;

std::string repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += line;
  return text;
}

// n nop lines of source, and their listing from address start on.
std::string nops(int n) { return repeat(" nop\n", n); }
std::string listedNops(unsigned start, int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += codeLine(start + static_cast<unsigned>(i), "01", " nop");
  return text;
}

TEST(ListingControl, NolistAndListNest) {
  // Whether a line is listed is settled when it is read: the nolist line shows, and so does
  // none of the list lines that only bring the level back up.
  test::Result r =
      assemble(" nop\n nolist\n nop\n nolist\n nop\n list\n nop\n list\n nop\n", {"-l-"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(pageHeader(1) + codeLine(0, "01", " nop") + textLine(" nolist") +
                codeLine(4, "01", " nop"),
            r.console);
}

TEST(ListingControl, NolistInsideAnExpansion) {
  test::Result r = assemble("q macro\n nolist\n nop\n list\n endm\n q\n nop\n", {"-l-", "-m"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // The line that ends the body belongs to the caller and is read after the list line.
  EXPECT_EQ(pageHeader(1) + textLine("q macro") + textLine(" nolist") + textLine(" nop") +
                textLine(" list") + textLine(" endm") + textLine(" q") + textLine(" nolist", '>') +
                textLine(" ") + codeLine(1, "01", " nop"),
            r.console);
}

TEST(ListingControl, ListCannotSwitchOnAListingNobodyAskedFor) {
  test::Result r = assemble(" list\n list\n nop\n", {"-onul"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(pageHeader(1) + "3 lines read, no errors in pass 1.\nNo errors in pass 2.\n\f",
            r.listing());
}

// With -h20 a page holds 17 lines below its header. page n breaks it when the lines counted on
// it so far and n together exceed the page length; the page line itself still goes on the old
// page.
TEST(ListingControl, PageBreaksWhenTheCountedLinesAndTheRequestExceedThePage) {
  struct Case {
    const char* request;
    bool breaks;
  };
  const Case cases[] = {{" page 8", false}, {" page 9", true}, {" page", true}, {" page 1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    test::Result r = assemble(nops(12) + c.request + "\n" + nops(1), {"-h20", "-p", "-onul"});
    EXPECT_EQ(0, r.exitCode) << r.console;
    std::string expected = pageHeader(1) + listedNops(0, 12) + textLine(c.request) +
                           (c.breaks ? pageHeader(2) : "") + listedNops(12, 1) +
                           "14 lines read, no errors in pass 1.\nNo errors in pass 2.\n\f";
    EXPECT_EQ(expected, r.listing());
  }
}

TEST(ListingControl, PageBeforeAnyListedLineOrWithoutPagingStartsNoPage) {
  // Nothing was listed in the pass yet, so there is no page to end.
  test::Result first = assemble(" page\n nop\n", {"-p", "-l-"});
  EXPECT_EQ(pageHeader(1) + textLine(" page") + codeLine(0, "01", " nop"), first.console);
  test::Result unpaged = assemble(" nop\n page\n nop\n page 1\n", {"-h0", "-p", "-l-"});
  EXPECT_EQ(pageHeader(1) + codeLine(0, "01", " nop") + textLine(" page") +
                codeLine(1, "01", " nop") + textLine(" page 1"),
            unpaged.console);
  // Without paging, the pass-2 listing after a pass-1 listing still gets a page of its own.
  test::Result both = assemble(" nop\n page\n", {"-h0", "-p", "-l", "-onul"});
  std::string lines = codeLine(0, "01", " nop") + textLine(" page");
  EXPECT_EQ(pageHeader(1) + lines + "2 lines read, no errors in pass 1.\n" + pageHeader(2) + lines +
                "No errors in pass 2.\n\f",
            both.listing());
}

TEST(ListingControl, PageCountsOutsideOneTo99AreErrors) {
  test::Result r = assemble(" page 0\n page 100\n page -1\n page 99\n page 1\n page later\n"
                            "later equ 5\n",
                            {"-onul"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("1: page 0\n\"prog.zlk\",1 : Value not within allowed range.\n"
            "2: page 100\n\"prog.zlk\",2 : Value not within allowed range.\n"
            "3: page -1\n\"prog.zlk\",3 : Value not within allowed range.\n"
            "7 lines read, 3 errors in pass 1.\n",
            test::afterSignOn(r));
}

// The title shows from the next page header on; it stays set into pass 2, whose first page
// already carries it.
TEST(ListingControl, TitleChangesTheCaptionFromTheNextPageOnAndAcrossThePasses) {
  test::Result r = assemble(" nop\n title \"Tables\"\n page\n nop\n", {"-p", "-l", "-onul"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  std::string before =
      codeLine(0, "01", " nop") + textLine(" title \"Tables\"") + textLine(" page");
  std::string after = codeLine(1, "01", " nop");
  EXPECT_EQ(pageHeader(1) + before + pageHeader(2, "Tables") + after +
                "4 lines read, no errors in pass 1.\n" + pageHeader(3, "Tables") + before +
                pageHeader(4, "Tables") + after + "No errors in pass 2.\n\f",
            r.listing());
}

TEST(ListingControl, TitleTextIsUsedAsWritten) {
  test::Result escapes = assemble(" title 'A\\tB'\n page\n nop\n", {"-p", "-l-"});
  EXPECT_EQ(pageHeader(1) + textLine(" title 'A\\tB'") + textLine(" page") +
                pageHeader(2, "A\\tB") + codeLine(0, "01", " nop"),
            escapes.console);
  // A caption too long for its dashes keeps to the page width.
  std::string caption(100, 'c');
  test::Result wide = assemble(" title '" + caption + "'\n page\n nop\n", {"-p", "-l-"});
  EXPECT_THAT(wide.console, ::testing::HasSubstr("\n " + std::string(76, 'c') + " \n\n"));
}

TEST(ListingControl, ValueLinesAndMacroMarksKeepTheirColumnsWithCycleCounts) {
  test::Result r = assemble("m macro\n nop\n endm\n org 5\n m\n", {"-l-", "-m", "-c"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  std::string blank = std::string(28, ' ');
  EXPECT_EQ(pageHeader(1) + blank + " m macro\n" + blank + "  nop\n" + blank + "  endm\n" +
                "0005 =" + std::string(22, ' ') + "  org 5\n" + blank + "  m\n" + "0005 : 01" +
                std::string(14, ' ') + " [ 2]>" + " nop\n" + blank + "  \n",
            r.console);
}

} // namespace
} // namespace zelk
