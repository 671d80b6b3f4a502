// A whole program written with the extensions (tests/programs/extensions/dispatch.zlk): a
// dispatcher made with irp, handlers made with irp and a macro that asks ifb, a table of
// squares unrolled with rept, routines whose loops are local labels, an elseif, an assert,
// align and fill. Its code is read back by an independent disassembler and must show the
// instructions worked out by hand in tests/data/extensions/dispatch.dis; the data after it is
// checked byte for byte, and the local labels reach the symbol table, the debug file, zelk-dbg
// and zelk-sim by their full names.
#include "support.h"

#include "disassembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

const std::string programDir = std::string(ZELK_SOURCE_DIR) + "/tests/programs/extensions";
const std::string expectedDir = std::string(ZELK_SOURCE_DIR) + "/tests/data/extensions";

constexpr std::uint16_t origin = 0xc000;
constexpr std::size_t codeSize = 0x5d;

using test::readFile;

test::Result assembleProgram(Paths paths) {
  return test::runInMemory({"-q", "-t", "dispatch.zlk"},
                           {{"dispatch.zlk", readFile(programDir + "/dispatch.zlk")}}, paths);
}

TEST(ExtensionsProgram, AssemblesToTheInstructionsWorkedOutByHand) {
  test::Result r = assembleProgram(Paths::Shortcuts);
  ASSERT_EQ(0, r.exitCode) << r.console;
  const std::string object = r.file("dispatch.bin");
  EXPECT_EQ(object, assembleProgram(Paths::Reference).file("dispatch.bin"));
  // After the code: align's fill, the squares, fill's bytes, then the gap up to the reset vector.
  const std::string data = test::bytes({0xff, 0xff, 0xff, 0x00, 0x01, 0x04, 0x09, 0xea, 0xea});
  ASSERT_EQ(0x10000u - origin, object.size());
  EXPECT_EQ(data, object.substr(codeSize, data.size()));
  EXPECT_EQ(std::string(0xfffe - origin - codeSize - data.size(), '\xff') + test::bytes({0xc0, 0}),
            object.substr(codeSize + data.size()));
  // The local labels by their full names.
  for (const char* row : {"          start.loop : $c00a", "            sum.loop : $c012",
                          "           putc.loop : $c052"})
    EXPECT_THAT(r.listing("dispatch.lst"), HasSubstr(row));
  if (!test::disassemblerAvailable())
    GTEST_SKIP() << test::disassembler << " (binutils-m68hc1x) is not installed: bytes only";
  test::TempDir dir;
  dir.write("code.bin", object.substr(0, codeSize));
  EXPECT_EQ(test::withoutComments(readFile(expectedDir + "/dispatch.dis")),
            test::asLines(test::disassemble(dir / "code.bin", origin)));
}

TEST(ExtensionsProgram, TheDebugFileNamesLocalLabelsInFull) {
  test::TempDir dir;
  dir.write("dispatch.zlk", readFile(programDir + "/dispatch.zlk"));
  test::Process zelk = test::runZelk({"-q", "-s", "-g", "dispatch.zlk"}, dir.path());
  ASSERT_EQ(0, zelk.exitCode) << zelk.out;
  test::Process symbols =
      test::runProgram({ZELK_DBG_BINARY, "--symbols", "dispatch.dbg"}, dir.path());
  EXPECT_EQ(0, symbols.exitCode);
  EXPECT_THAT(symbols.out, HasSubstr("sum.loop"));
  EXPECT_THAT(symbols.out, HasSubstr("putc.loop"));
  // The simulator takes a local label by its full name where an address is asked for.
  test::Process run = test::runProgram(
      {ZELK_SIM_BINARY, "--dbg", "dispatch.dbg", "--until", "sum.loop", "dispatch.s19"},
      dir.path());
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("stop: $c012 reached (--until)"));
}

} // namespace
} // namespace zelk
