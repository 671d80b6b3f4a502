/*
 * Checks the symbol report byte for byte: symbols are put straight into an Assembler's table,
 * reportSymbols runs once, and the listing and console text are compared whole. Undefined lines go
 * to both outputs, while the table goes to the listing alone and needs the listSymbols option.
 * Expected rows follow the table's collation, not the order of definition. The last two tests run
 * whole assemblies instead, and look for parts of their output.
 */
#include "symbols/symbol_report.h"

#include "core/assembler.h"
#include "listing/listing.h"

#include "support.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// The dashes of a caption line on a 79-column page around a caption of the given length.
std::string captionRule(const std::string& caption) {
  // A line is 78 characters without its newline: "Symbol Table" has 12, so room is 64 and 32
  // dashes stand on each side. An odd room puts the extra dash on the right. The subtraction is
  // unsigned, so a caption may have at most 76 characters.
  std::size_t room = 79 - caption.size() - 3;
  return std::string(room / 2, '-') + " " + caption + " " + std::string((room + 1) / 2, '-') + "\n";
}

const std::string tableHead = captionRule("Symbol Table") +
                              "\n"
                              "              Symbol   Value        Decimal\n"
                              "\n";

// A run just after pass 1 of prog.zlk, with its listing in prog.lst and no paging, so that the
// listing holds exactly what the report writes.
class SymbolReportTest : public ::testing::Test {
protected:
  SymbolReportTest() {
    as.run.pass = 1;
    as.options.sourceName = "prog.zlk";
    as.options.pageLength = 0;
    as.run.subtitle = "PROG.ZLK";
    as.run.listingStream = as.host.create("prog.lst");
    as.run.listing = as.run.listingStream.get();
    as.run.pageNumber = 1;
    as.run.pageLine = 0;
  }

  // The result is dropped, so names must differ within a test: defining a Fixed name again in pass
  // 1 leaves its first value in place.
  void define(const std::string& name, std::int32_t value, SymbolKind kind = SymbolKind::Fixed) {
    (void)as.symbols.define(name, value, kind, 0x50, 1);
  }

  std::string listing() { return as.ownHost->writing["prog.lst"]; }
  std::string console() { return as.ownHost->out; }

  Assembler as;
};

TEST_F(SymbolReportTest, UndefinedNamesInCollationOrderWithTheirFirstMainFileLine) {
  for (const char* name : {"beta", "alpha", "A9", "Az", "Alpha", "ALPHA"})
    (void)as.symbols.lookupOperand(name, false, 5, 1);
  (void)as.symbols.lookupOperand("beta", false, 9, 1);
  (void)as.symbols.lookupOperand("late", false, 70000, 1);
  // With neither a table nor a debug file, the report's filter passes over defined names and
  // macros.
  define("defined", 1);
  (void)as.symbols.define("alpha2", 0, SymbolKind::Macro, 0, 1);
  as.options.pageLength = 65;
  reportSymbols(as);
  const std::string expected = "File prog.zlk, Line 5 : Undefined label ALPHA\n"
                               "File prog.zlk, Line 5 : Undefined label Alpha\n"
                               "File prog.zlk, Line 5 : Undefined label Az\n"
                               "File prog.zlk, Line 5 : Undefined label A9\n"
                               "File prog.zlk, Line 5 : Undefined label alpha\n"
                               "File prog.zlk, Line 5 : Undefined label beta\n"
                               "File prog.zlk, Line 70000 : Undefined label late\n";
  EXPECT_EQ(expected, console());
  EXPECT_EQ(expected, listing());
  EXPECT_EQ(7u, as.run.errorCount);
  EXPECT_EQ(7, as.run.pageLine) << "each line is counted on the page";
}

TEST_F(SymbolReportTest, WithTheListingOnTheConsoleEachUndefinedLineShowsTwice) {
  as.run.listingStream = consoleOutput(as.host);
  // run.listing is a bare pointer taken from the stream just replaced, so it has to be set again
  // before the report writes through it.
  as.run.listing = as.run.listingStream.get();
  as.run.listingIsConsole = true;
  (void)as.symbols.lookupOperand("gone", false, 3, 1);
  reportSymbols(as);
  EXPECT_EQ("File prog.zlk, Line 3 : Undefined label gone\n"
            "File prog.zlk, Line 3 : Undefined label gone\n",
            console());
  // The line is written to two outputs but is one error.
  EXPECT_EQ(1u, as.run.errorCount);
}

TEST_F(SymbolReportTest, WithoutTableOptionNothingIsListed) {
  define("START", 0x1000);
  reportSymbols(as);
  EXPECT_EQ("", listing());
  EXPECT_EQ("", console());
  EXPECT_EQ(0u, as.run.errorCount);
}

TEST_F(SymbolReportTest, TableRowsMarkersMacrosAndCount) {
  as.options.listSymbols = true;
  // The values straddle the limits of the short form: -32768 and 65535 show four hexadecimal
  // digits, -32769 and 65536 eight. COUNT is -1, which fits, so it shows $ffff, and as a Variable
  // it gets the star.
  define("START", 4096);
  define("COUNT", -1, SymbolKind::Variable);
  define("BIG", 74565);
  define("NEG", -40000);
  define("M1", 65535);
  define("M2", 65536);
  define("M3", -32768);
  define("M4", -32769);
  // At 25 characters the name is wider than its 20-column field, so it is neither padded nor cut
  // and the rest of its row moves right.
  define("AVeryLongSymbolNameOver20", 1);
  as.symbols.define("PUSHALL", 0, SymbolKind::Macro, 0, 1);
  (void)as.symbols.lookupOperand("UNDEF", false, 2, 1);
  reportSymbols(as);
  // The undefined line comes first and starts the listing, so the table gets a page of its own.
  const std::string undefinedLine = "File prog.zlk, Line 2 : Undefined label UNDEF\n";
  // The newline comes from the table code, which then sets pageLine to -1 so that counting the
  // line writes a page header even with a page length of 0. The page number started at 1, hence
  // page 2.
  const std::string pageTwo = "\n\f" + std::string(programTitle) + std::string(31, ' ') +
                              "Page    2\n" + captionRule("PROG.ZLK") + "\n";
  // Eleven names are entered but nine counted: PUSHALL has a row without being a label, and UNDEF
  // has no row at all.
  EXPECT_EQ(undefinedLine + pageTwo + tableHead +
                "AVeryLongSymbolNameOver20 : $0001              1\n"
                "                 BIG : $00012345      74565\n"
                "               COUNT : $ffff             -1   *\n"
                "                  M1 : $ffff          65535\n"
                "                  M2 : $00010000      65536\n"
                "                  M3 : $8000         -32768\n"
                "                  M4 : $ffff7fff     -32769\n"
                "                 NEG : $ffff63c0     -40000\n"
                "             PUSHALL : <macro>\n"
                "               START : $1000           4096\n"
                "\n"
                "9 labels used\n"
                "\n",
            listing());
  EXPECT_EQ(undefinedLine, console());
  EXPECT_EQ(1u, as.run.errorCount);
}

// The decimal column is put together by hand, two digits at a time: every count of digits,
// both ends of the 32 bits, the negative numbers either side of the eleventh column, and a name too
// long for the hand-made row between the others.
TEST_F(SymbolReportTest, DecimalColumnForEveryLengthOfNumber) {
  as.options.listSymbols = true;
  struct Case {
    std::int32_t value;
    const char* row;
  };
  // An odd count of digits ends in a single one: 100 is written as 00, then 1. The lowest value is
  // spelled as a difference because 2147483648 does not fit an int.
  const Case cases[] = {
      {0, "$0000              0"},          {7, "$0007              7"},
      {10, "$000a             10"},         {99, "$0063             99"},
      {100, "$0064            100"},        {1001, "$03e9           1001"},
      {-9, "$fff7             -9"},         {-100000, "$fffe7960    -100000"},
      {999999999, "$3b9ac9ff  999999999"},  {1000000000, "$3b9aca00 1000000000"},
      {2147483647, "$7fffffff 2147483647"}, {-2147483647 - 1, "$80000000 -2147483648"},
      {-999999999, "$c4653601 -999999999"}, {-1000000000, "$c4653600 -1000000000"},
  };
  std::string rows;
  // One buffer can serve for all the names because the table keeps its own copy of each.
  // Successive letters collate in the order of the cases, so rows can be built in the same loop.
  char name[] = "A";
  for (const Case& c : cases) {
    define(name, c.value);
    rows += std::string(19, ' ') + name + " : " + c.row + "\n";
    // The long name has 71 characters, above the limit of 64, so its row is printed after the
    // gathered rows are flushed. It sorts after E, its own prefix, and before F, which checks that
    // the flush keeps the order.
    if (name[0] == 'E') {
      const std::string longName = "E" + std::string(70, 'z');
      define(longName, 5);
      rows += longName + " : $0005              5\n";
    }
    ++name[0];
  }
  reportSymbols(as);
  // The 14 cases and the long name make 15.
  EXPECT_EQ(tableHead + rows + "\n15 labels used\n\n", listing());
}

TEST_F(SymbolReportTest, NewPageOnlyWhenSomethingWasListed) {
  as.options.listSymbols = true;
  define("ONE", 1);
  const std::string rows = "                 ONE : $0001              1\n"
                           "\n"
                           "1 labels used\n"
                           "\n";
  reportSymbols(as);
  EXPECT_EQ(tableHead + rows, listing()) << "nothing before the table: no new page";

  Assembler listed;
  listed.options = as.options;
  listed.run.subtitle = "PROG.ZLK";
  listed.run.listingStream = listed.host.create("prog.lst");
  listed.run.listing = listed.run.listingStream.get();
  // A pageLine of -1 makes the next counted line write a page header, here that of page 1.
  listed.run.pageLine = -1;
  (void)listed.symbols.define("ONE", 1, SymbolKind::Fixed, 0x50, 1);
  countListingLine(listed); // the first page header
  writeListing(listed, "1 0000  source line\n");
  countListingLine(listed);
  reportSymbols(listed);
  const std::string pageHeader = std::string(programTitle) + std::string(31, ' ') + "Page    ";
  // The form feed stands before page 2 but not before page 1, which opens the listing.
  EXPECT_EQ(pageHeader + "1\n" + captionRule("PROG.ZLK") + "\n" + "1 0000  source line\n" + "\n" +
                "\f" + pageHeader + "2\n" + captionRule("PROG.ZLK") + "\n" + tableHead + rows,
            listed.ownHost->writing["prog.lst"]);
}

// Whole assemblies; they need the statement processor.
TEST(SymbolReportRun, UndefinedNameInAnIncludeFileShowsTheMainFileLine) {
  test::Result r = test::assemble("\n\n\n\n include \"part.inc\"\n", {"-q"}, "prog.zlk",
                                  {{"part.inc", std::string(11, '\n') + " ldaa nowhere\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("File prog.zlk, Line 5 : Undefined label nowhere\n"
            "17 lines read, 1 error in pass 1.\n",
            r.console.substr(r.console.find("File ")));
}

// A symbol given by -D is listed like a label: 0x10 shows as $0010 and 16. START labels the first
// statement, at address 0.
TEST(SymbolReportRun, TableListsCommandLineSymbols) {
  test::Result r = test::assemble("START nop\n", {"-q", "-t", "-DFOO=0x10"});
  ASSERT_EQ(0, r.exitCode) << r.console;
  std::string listing = r.listing();
  EXPECT_NE(std::string::npos, listing.find("                 FOO : $0010             16\n"));
  EXPECT_NE(std::string::npos, listing.find("               START : $0000              0\n"));
}

} // namespace
} // namespace zelk
