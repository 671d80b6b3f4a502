// Whole runs that produce the debug information file, and object files read back by include.
#include "support.h"

#include "debuginfo/debug_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;

// Checks what a run writes by reading it back: the debug file through readDebugInfo, object files
// through a second assembly that includes them. Here a macro is called from the main file and from
// an include file, and files, symbols and line records are compared with values worked out by
// hand.
TEST(DebugRun, IncludeFilesAndMacrosDecodeToTheirLines) {
  // The addresses follow from the sizes: nop takes one byte, ldaa and staa two each, so "m 5"
  // fills 0101 to 0104 and the include file starts at 0105.
  const std::string main = " org $100\n"            // 1
                           "m macro v\n"            // 2
                           " ldaa #\\1\n"           // 3
                           " staa $10\n"            // 4
                           " endm\n"                // 5
                           "start nop\n"            // 6: 0100
                           " m 5\n"                 // 7: 0101 and 0103
                           " include \"sub.inc\"\n" // 8
                           " m 7\n"                 // 9: 010c and 010e
                           "table db 1,2\n"         // 10: 0110
                           " data\n"                // 11
                           "buf db 0\n"             // 12: no line record in the data segment
                           " code\n"                // 13
                           "done nop\n";            // 14: 0112
  const std::string sub = "subr ldab #1\n"          // 1: 0105
                          " m 6\n"                  // 2: 0107 and 0109
                          " rts\n";                 // 3: 010b
  test::Result r = assemble(main, {"-g", "-q"}, "prog.zlk", {{"sub.inc", sub}});
  ASSERT_EQ(0, r.exitCode) << r.console;
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  EXPECT_TRUE(info.checksumValid);
  EXPECT_EQ(0x4d01a900u, info.processorTag);
  EXPECT_EQ((std::vector<std::string>{"prog.zlk", "sub.inc"}), info.files);
  // In name order, with the predefined names last. buf is at 0 because the data segment counts its
  // own addresses.
  std::vector<DebugSymbol> symbols = {
      {"buf", 0x11, 0x0000},  {"done", 0x05, 0x0112},  {"start", 0x05, 0x0100},
      {"subr", 0x05, 0x0105}, {"table", 0x01, 0x0110}, {"__6800__", 0x50, 1},
      {"__6802__", 0x50, 1},
  };
  EXPECT_EQ(symbols, info.symbols);
  EXPECT_TRUE(info.hasLineSection);
  std::vector<DebugLine> lines = {
      {0, 6, 0x100}, {0, 7, 0x101}, {1, 1, 0x105},  {1, 2, 0x107},
      {1, 3, 0x10b}, {0, 9, 0x10c}, {0, 10, 0x110}, {0, 14, 0x112},
  };
  EXPECT_EQ(lines, info.lines);
}

// A program with gaps, a run across 32-byte boundaries and a word at the top of a page.
const std::string original = " org $1000\n ldaa #1\n db 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n"
                             " db 17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35\n"
                             " org $10fe\n dw $1234\n org $1180\n fcc \"tail\"\n";

// The source's first run is 2 + 16 + 19 = 37 bytes, $1000 to $1024, so it can't fit one 32-byte
// record; gaps follow up to $10fe and $1180.
TEST(ObjectIncludeRun, RecordFilesWrittenByZelkPlaceTheSameBytesAgain) {
  for (const char* format : {"-s1", "-s2"}) {
    SCOPED_TRACE(format);
    std::string extension = std::string(format) == "-s1" ? ".s19" : ".hex";
    test::Result first = assemble(original, {format}, "a.zlk");
    ASSERT_EQ(0, first.exitCode) << first.console;
    std::string records = first.file("a" + extension);
    // At its own address the data gives the same records again ...
    test::Result same = assemble(" org $1000\n include \"a" + extension + "\"\n", {format}, "b.zlk",
                                 {{"a" + extension, records}});
    ASSERT_EQ(0, same.exitCode) << same.console;
    EXPECT_EQ(records, same.file("b" + extension));
    // ... and moved as a block it keeps its layout.
    test::Result moved = assemble(" org $2000\n include \"a" + extension + "\"\n", {}, "c.zlk",
                                  {{"a" + extension, records}});
    ASSERT_EQ(0, moved.exitCode) << moved.console;
    // A binary holds no addresses, so the block at $2000 must equal the one at $1000 if the gaps
    // kept their size.
    EXPECT_EQ(assemble(original, {}, "a.zlk").file("a.bin"), moved.file("c.bin"));
  }
}

TEST(ObjectIncludeRun, BinaryFilesArePlacedWhole) {
  std::string image = assemble(original, {}, "a.zlk").file("a.bin");
  // From $1000 through $1183, the last byte of "tail", gaps included.
  ASSERT_EQ(0x184u, image.size());
  test::Result r = assemble(" org $4000\n include \"a.bin\"\nafter nop\n dw after\n", {}, "b.zlk",
                            {{"a.bin", image}});
  ASSERT_EQ(0, r.exitCode) << r.console;
  // The image fills $4000 to $4183, so after is $4184: the nop is 01, and dw stores the high byte
  // first.
  std::string expected = image + std::string("\x01\x41\x84", 3);
  EXPECT_EQ(expected, r.file("b.bin"));
}

} // namespace
} // namespace zelk
