// The character map in whole sources: which bytes it translates, how cmap sets, fills and resets
// it, its errors, and its reset at the start of each pass.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

using test::assemble;
using test::bytes;
using test::codeLine;
using test::pageHeader;
using test::textLine;

TEST(Cmap, TranslatesOnlyTheStringItemsOfDbAndFcc) {
  test::Result r = assemble(" cmap 'a',\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n"
                            " db \"abc\",97,'a'\n" // strings standing alone are text
                            " fcc \"xyz\"\n"
                            " db 'a'+1,\"q\"\n" // a string inside an expression is a number
                            " fcb 'a'\n"
                            " dw \"ab\"\n"
                            " ldaa #'a'\n"
                            " cmap\n" // back to the identity
                            " db \"abc\"\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x41, 0x42, 0x43, 0x61, 0x41, 0x58, 0x59, 0x5a, 0x62, 0x51, 0x61, 0x61, 0x62,
                   0x86, 0x61, 0x61, 0x62, 0x63}),
            r.file("prog.bin"));
}

TEST(Cmap, FillsSetsAndMapsFromAStart) {
  test::expectObjects({
      // One value fills the whole map; strings then place that byte only.
      {" cmap 0\n db \"ab\",1\n", bytes({0, 0, 1})},
      {" cmap -1\n fcc \"a\\n\"\n", bytes({0xff, 0xff})},
      {" cmap '*'\n db \"xy\",'x'\n", bytes({0x2a, 0x2a, 0x2a})},
      // A start of -1 is entry 255; the entry below keeps its value.
      {" cmap -1,\"!\"\n fcc \"\\xfe\\xff\"\n", bytes({0xfe, 0x21})},
      // The start is an expression: a character constant, escapes decoded, or a number.
      {" cmap '\\n',\"N\"\n db \"a\\n\"\n", bytes({0x61, 0x4e})},
      {" cmap $30,'O',\"I\"\n db \"0123\"\n", bytes({0x4f, 0x49, 0x32, 0x33})},
      // A string item maps its characters as written: a backslash and its letter are two.
      {" cmap 'x',\"a\\nb\"\n db \"wxyz{\"\n", bytes({0x77, 0x61, 0x5c, 0x6e, 0x62})},
      // Number items are bytes from -128 to 255.
      {" cmap 'a',-128,255\n db \"abc\"\n", bytes({0x80, 0xff, 0x63})},
      // cmap alone after any changes is the identity again.
      {" cmap 0\n cmap 'a',\"b\"\n cmap\n db \"ab\"\n", bytes({0x61, 0x62})},
  });
}

TEST(Cmap, OperandErrors) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {" cmap 256", "Value not within allowed range"},
      {" cmap -129", "Value not within allowed range"},
      {" cmap 'ab',1", "Value not within allowed range"},
      {" cmap 256,1", "Value not within allowed range"},
      {" cmap 'a',256", "Value not within allowed range"},
      {" cmap later", "Undefined label"},
      {" cmap later,1", "Undefined label"},
      {" cmap 'a',later", "Undefined label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::Result r = assemble(std::string(c.line) + "\nlater equ 1\n", {"-onul"});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ("1:" + std::string(c.line) + "\n\"prog.zlk\",1 : " + c.message +
                  ".\n2 lines read, 1 error in pass 1.\n",
              test::afterSignOn(r));
  }
}

// Storing past entry 255 is an error, but what was stored before it stays in the map; the
// pass-1 listing shows the bytes placed with it.
TEST(Cmap, StoringPastTheLastEntryKeepsWhatWasStored) {
  test::Result r = assemble(" cmap 250,1,2,3,4,5,6,7\n db \"\\250\\251\\252\\253\\254\\255\"\n"
                            " cmap 254,\"abc\"\n db \"\\254\\255\"\n",
                            {"-p", "-l-"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ(pageHeader(1) +
                "1: cmap 250,1,2,3,4,5,6,7\n\"prog.zlk\",1 : Value not within allowed "
                "range.\n" +
                textLine(" cmap 250,1,2,3,4,5,6,7") +
                codeLine(0, "010203040506", " db \"\\250\\251\\252\\253\\254\\255\"") +
                "3: cmap 254,\"abc\"\n\"prog.zlk\",3 : Value not within allowed range.\n" +
                textLine(" cmap 254,\"abc\"") + codeLine(6, "6162", " db \"\\254\\255\"") +
                "4 lines read, 2 errors in pass 1.\n",
            r.console);
}

TEST(Cmap, EveryPassStartsWithTheIdentity) {
  // The map left at the end of pass 1 does not reach the first string of pass 2.
  test::Result r = assemble(" db \"a\"\n cmap 'a',\"Z\"\n db \"a\"\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x61, 0x5a}), r.file("prog.bin"));
}

} // namespace
} // namespace zelk
