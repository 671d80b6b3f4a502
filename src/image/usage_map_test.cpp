/*
 * Compares the memory usage map with its whole expected text, written to a listing that the host
 * keeps in memory. A test marks locations through use(), calls writeMemoryMap with a memory size
 * and reads the result back with listing(). The expected text is the caption, an empty line, rows
 * of 64 locations and a closing empty line. Some tests also check how the map's lines move the
 * page position in as.run.
 */
#include "image/usage_map.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

// The split that writeCaptionRule gives at page width 79: the 39 characters of text leave 79 - 39
// - 3 = 37 dashes, 18 before and 19 after.
const std::string caption = std::string(18, '-') + " Memory Usage Map ('x'=used, '-'=unused) " +
                            std::string(19, '-') + "\n";
const std::string emptyGroup = "---------------- ";

// A run whose listing goes to the memory file prog.lst, with page 1's header already written.
class UsageMapTest : public ::testing::Test {
protected:
  UsageMapTest() {
    as.run.listingStream = as.host.create("prog.lst");
    as.run.listing = as.run.listingStream.get();
    as.run.subtitle = "PROG.ZLK";
    as.run.pageNumber = 1;
    as.run.pageLine = 0;
  }

  std::string listing() const { return as.ownHost->writing.at("prog.lst"); }

  void use(std::uint32_t first, std::uint32_t count) {
    // The counter is wider than an address, so that a run ending at ffff stops at 10000 instead of
    // wrapping to 0.
    for (std::uint32_t address = first; address < first + count; ++address)
      as.image.put(static_cast<std::uint16_t>(address), 0);
  }

  Assembler as;
};

TEST_F(UsageMapTest, NothingUsedGivesTheCaptionAndTwoEmptyLines) {
  writeMemoryMap(as, 65536);
  EXPECT_EQ(caption + "\n\n", listing());
  EXPECT_EQ(3, as.run.pageLine);
}

TEST_F(UsageMapTest, RowsShowEachLocationInGroupsOfSixteen) {
  struct Case {
    const char* name;
    std::uint32_t first;
    std::uint32_t count;
    std::string rows;
  };
  const Case cases[] = {
      {"one byte at 1005", 0x1005, 1,
       "1000 : -----x---------- " + emptyGroup + emptyGroup + emptyGroup + "\n"},
      {"twenty bytes at 1000", 0x1000, 20,
       "1000 : xxxxxxxxxxxxxxxx xxxx------------ " + emptyGroup + emptyGroup + "\n"},
      {"the last location", 0xffff, 1,
       "ffc0 : " + emptyGroup + emptyGroup + emptyGroup + "---------------x \n"},
      {"a run over a row boundary", 0x0230, 0x20,
       "0200 : " + emptyGroup + emptyGroup + emptyGroup + "xxxxxxxxxxxxxxxx \n" +
           "0240 : xxxxxxxxxxxxxxxx " + emptyGroup + emptyGroup + emptyGroup + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Locations used by the case before would otherwise show in this map as well.
    as.image.reset(0xff);
    as.ownHost->writing["prog.lst"].clear();
    use(c.first, c.count);
    writeMemoryMap(as, 65536);
    EXPECT_EQ(caption + "\n" + c.rows + "\n", listing());
  }
}

TEST_F(UsageMapTest, RowsWithoutUsedLocationsAreLeftOut) {
  use(0x0000, 2);
  use(0xf000, 64);
  writeMemoryMap(as, 65536);
  EXPECT_EQ(caption + "\n" + "0000 : xx-------------- " + emptyGroup + emptyGroup + emptyGroup +
                "\n" + "f000 : xxxxxxxxxxxxxxxx xxxxxxxxxxxxxxxx xxxxxxxxxxxxxxxx " +
                "xxxxxxxxxxxxxxxx \n" + "\n",
            listing());
  EXPECT_EQ(5, as.run.pageLine);
}

TEST_F(UsageMapTest, MemorySizeEndsTheMapButNotItsLastRow) {
  // Marks 0fff and 1000, one on each side of the size: the row that starts at 1000 is left out.
  use(0x0fff, 2);
  writeMemoryMap(as, 0x1000);
  EXPECT_EQ(caption + "\n" + "0fc0 : " + emptyGroup + emptyGroup + emptyGroup +
                "---------------x \n" + "\n",
            listing());

  // A size inside a row still shows the whole row, also past the size.
  as.ownHost->writing["prog.lst"].clear();
  use(0x1020, 1);
  writeMemoryMap(as, 0x1010);
  EXPECT_EQ(caption + "\n" + "0fc0 : " + emptyGroup + emptyGroup + emptyGroup +
                "---------------x \n" + "1000 : x--------------- " + emptyGroup +
                "x--------------- " + emptyGroup + "\n" + "\n",
            listing());
}

TEST_F(UsageMapTest, EveryLineCountsTowardThePage) {
  // The caption takes pageLine to 61, and counting the empty line after it starts page 2, so the
  // header lands between that line and the first row.
  as.run.pageLine = 60;
  use(0x0100, 1);
  writeMemoryMap(as, 65536);
  EXPECT_EQ(caption + "\n" + "\f" +
                "ZELK Assembler for M6800/1/2/3 [1.30].                               Page    2\n"
                "---------------------------------- PROG.ZLK ----------------------------------\n"
                "\n" +
                "0100 : x--------------- " + emptyGroup + emptyGroup + emptyGroup + "\n" + "\n",
            listing());
}

} // namespace
} // namespace zelk
