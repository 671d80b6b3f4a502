// Whole programs in the classic Motorola layout, assembled unchanged with --motorola: a small
// monitor (tests/programs/motorola/monitor.asm) and a routine library (mathlib.asm), each with
// include files, and a monitor of delimited and counted texts and lone index registers
// (tinymon.asm); a 6301 program written for the asl assembler (aslmon.asm) and a 6801 program
// written for crasm (crmon.asm), each with its dialect. Their code is read back by an independent
// disassembler and must show, at each address, the instruction worked out by hand in
// tests/data/motorola/*.dis; the data around it is checked byte for byte.
#include "support.h"

#include "disassembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

const std::string programsDir = std::string(ZELK_SOURCE_DIR) + "/tests/programs/";
const std::string expectedDir = std::string(ZELK_SOURCE_DIR) + "/tests/data/motorola";

using test::readFile;

// Every file of the programs in folder, by name, as a memory host holds them.
std::map<std::string, std::string> programFiles(const std::string& folder = "motorola") {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(programsDir + folder))
    files[entry.path().filename().string()] = readFile(entry.path().string());
  return files;
}

// One program: its source, where its code begins and how long it is, and the bytes after it.
struct Program {
  const char* folder; ///< under tests/programs
  const char* source;
  const char* dialect;
  const char* firstRefusal; ///< where ZELK's own rules refuse the program first
  std::uint16_t origin;
  std::size_t codeSize; ///< bytes from the origin that are instructions
  std::string rest;     ///< the bytes of the object after them
};

std::string fill(std::size_t count) { return std::string(count, '\xff'); }

// The parts one after another.
std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts)
    text.append(part);
  return text;
}

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
      // The monitor's code ends at $E0EC; the object runs on to its vectors at $FFF8, the gap
      // holding the fill value.
      {"motorola", "monitor.asm", "--motorola", ",1 : Invalid mnemonic.\n", 0xe000, 0xec,
       fill(0xfff8 - 0xe0ec) + test::bytes({0xe0, 0x00, 0xe0, 0x00, 0xe0, 0x00, 0xe0, 0x00})},
      // The library's code ends at $C094, followed by its version and its range $C000-$C09A.
      {"motorola", "mathlib.asm", "--motorola", ",1 : Invalid mnemonic.\n", 0xc000, 0x94,
       test::bytes({0x01, 0x00, 0xc0, 0x00, 0xc0, 0x9a})},
      // The code ends at $F055; then the banner, the help text and the address to go to, and
      // the vectors at $FFF8.
      {"dialects/motorola", "tinymon.asm", "--dialect=motorola", ",1 : Invalid mnemonic.\n", 0xf000,
       0x55,
       joined({"\r\nTINYMON 1.0\x04G GO  H HELP\r\n\x04\xf0", std::string(1, '\0'),
               fill(0xfff8 - 0xf074),
               test::bytes({0xf0, 0x00, 0xf0, 0x00, 0xf0, 0x00, 0xf0, 0x00})})},
      // The code ends at $F841; then the banner, four bytes of $FF and the reset vector.
      {"dialects/crasm", "crmon.asm", "--dialect=crasm", ",3 : Invalid mnemonic.\n", 0xf800, 0x41,
       joined({"crmon 1.0\r\n", std::string(1, '\0'), fill(4), fill(0xfffe - 0xf851),
               test::bytes({0xf8, 0x00})})},
      // The code ends at $E01D; then the number of the last pass, and the vectors from $FFF4.
      {"dialects/asl", "aslmon.asm", "--dialect=asl", ",2 : Invalid mnemonic.\n", 0xe000, 0x1d,
       joined({"\x02", fill(0xfff4 - 0xe01e),
               test::bytes(
                   {0xe0, 0x10, 0xe0, 0x00, 0xe0, 0x00, 0xe0, 0x00, 0xe0, 0x00, 0xe0, 0x00})})},
  };
  return all;
}

std::string objectOf(const Program& program, Paths paths) {
  test::Result r = test::runInMemory({program.dialect, "-q", program.source},
                                     programFiles(program.folder), paths);
  EXPECT_EQ(0, r.exitCode) << r.console;
  std::string name = program.source;
  return r.file(name.substr(0, name.find('.')) + ".bin");
}

TEST(MotorolaPrograms, AssembleUnchangedToTheBytesWorkedOutByHand) {
  const bool canDisassemble = test::disassemblerAvailable();
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.source);
    const std::string object = objectOf(program, Paths::Shortcuts);
    EXPECT_EQ(object, objectOf(program, Paths::Reference));
    ASSERT_EQ(program.codeSize + program.rest.size(), object.size());
    EXPECT_EQ(program.rest, object.substr(program.codeSize));
    if (!canDisassemble)
      continue;
    test::TempDir dir;
    dir.write("code.bin", object.substr(0, program.codeSize));
    std::string name = program.source;
    EXPECT_EQ(test::withoutComments(
                  readFile(expectedDir + "/" + name.substr(0, name.find('.')) + ".dis")),
              test::asLines(test::disassemble(dir / "code.bin", program.origin)));
  }
  if (!canDisassemble)
    GTEST_SKIP() << test::disassembler << " (binutils-m68hc1x) is not installed: bytes only";
}

TEST(MotorolaPrograms, NeedTheClassicLayout) {
  // By ZELK's own rules the first of many refusals is the title line, or the cpu line.
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.source);
    test::Result r =
        test::runInMemory({"-q", "-onul", program.source}, programFiles(program.folder));
    EXPECT_EQ(3, r.exitCode);
    EXPECT_THAT(r.console, HasSubstr(program.firstRefusal));
  }
}

TEST(MotorolaPrograms, TheListingShowsTheTitleAndReservesNoBytes) {
  test::Result r =
      test::runInMemory({"--motorola", "-q", "-l", "-h20", "monitor.asm"}, programFiles());
  ASSERT_EQ(0, r.exitCode) << r.console;
  const std::string listing = r.file("monitor.lst");
  // The first page's header is written before the first line is read; the title heads the
  // pages after it.
  EXPECT_THAT(listing, HasSubstr(test::pageHeader(1, "MONITOR.ASM")));
  EXPECT_THAT(listing, HasSubstr(test::pageHeader(2, "MINIMON, A SMALL 6800 MONITOR")));
  EXPECT_THAT(listing, HasSubstr("0000 =                  PTR    RMB    2         THE CURRENT"));
  EXPECT_THAT(listing, HasSubstr("0004 =                  COUNT  RMB    1         BYTES LEFT"));
}

} // namespace
} // namespace zelk
