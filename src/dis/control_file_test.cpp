/*
 * Checks the control file reader from both sides: a text using every statement must fill the three
 * lists in order, and faulty texts must give the exact message with its line number.
 */
#include "dis/control_file.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(ControlFile, StatementsAndComments) {
  Controls controls;
  // The text mixes $, 0x and decimal numbers, a blank line, a full-line comment and one after a
  // statement.
  ASSERT_EQ(std::nullopt, readControlFile("# a ROM\n\nentry $e000 start ; reset\n"
                                          "entry 0xe100\nlabel 128 buffer\n"
                                          "bytes $f000\ntext $f001-$f00f\n"
                                          "words $f010-$f01f\nvectors $fff8-$ffff\n",
                                          controls));
  EXPECT_EQ((std::vector<std::uint16_t>{0xe000, 0xe100}), controls.entries);
  // One name comes from the label statement, the other from the named entry; the unnamed entry
  // adds none.
  ASSERT_EQ(2u, controls.labels.size());
  EXPECT_EQ(0xe000, controls.labels[0].address);
  EXPECT_EQ("start", controls.labels[0].name);
  EXPECT_EQ(0x80, controls.labels[1].address);
  EXPECT_EQ("buffer", controls.labels[1].name);
  ASSERT_EQ(4u, controls.data.size());
  // A range written as one address has equal ends.
  EXPECT_EQ(0xf000, controls.data[0].first);
  EXPECT_EQ(0xf000, controls.data[0].last);
  EXPECT_EQ(DataKind::Text, controls.data[1].kind);
  EXPECT_EQ(0xf00f, controls.data[1].last);
  EXPECT_EQ(DataKind::Words, controls.data[2].kind);
  EXPECT_EQ(DataKind::Vectors, controls.data[3].kind);
}

TEST(ControlFile, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"jump $e000\n", "line 1: unknown statement jump"},
      {"\nentry\n", "line 2: entry takes an address and an optional name"},
      {"entry $10000\n", "line 1: not an address: $10000"},
      {"label $e000\n", "line 1: label takes an address and a name"},
      {"label $e000 9lives\n", "line 1: not a label name: 9lives"},
      {"label $e000 hi\n", "line 1: not a label name: hi"},
      {"bytes $f000-$e000\n", "line 1: not a range: $f000-$e000"},
      {"words $f000 $f001\n", "line 1: words takes one range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh controls for each case keep one text's results out of the next.
    Controls controls;
    EXPECT_EQ(std::optional<std::string>(c.fault), readControlFile(c.text, controls));
  }
}

} // namespace
} // namespace zelk
