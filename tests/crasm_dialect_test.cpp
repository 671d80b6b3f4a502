// Sources written for crasm (--dialect=crasm): each construct of its language gives the bytes
// worked out by hand, with the shortcuts and by the reference path, and the same image as the
// real crasm (Debian's crasm; skipped with a message where it is not installed).
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

using test::bytes;
using ::testing::HasSubstr;

using Image = std::map<unsigned, unsigned char>;

// The bytes of the S1 records of an S-record file, by address.
Image recordImage(const std::string& records) {
  Image image;
  std::size_t start = 0;
  while (start < records.size()) {
    std::size_t end = records.find('\n', start);
    if (end == std::string::npos)
      end = records.size();
    const std::string line = records.substr(start, end - start);
    start = end + 1;
    if (line.size() < 10 || line.compare(0, 2, "S1") != 0)
      continue;
    const unsigned count = static_cast<unsigned>(std::stoul(line.substr(2, 2), nullptr, 16));
    const unsigned address = static_cast<unsigned>(std::stoul(line.substr(4, 4), nullptr, 16));
    for (unsigned i = 0; i + 3 < count && 8 + 2 * i + 2 <= line.size(); ++i)
      image[address + i] = static_cast<unsigned char>(
          std::stoul(line.substr(8 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16));
  }
  return image;
}

bool crasmAvailable() {
  test::TempDir dir;
  return test::runProgram({"crasm"}, dir.path()).exitCode >= 0;
}

// The image the real crasm makes of source (with files beside it), or nothing when it fails.
std::optional<Image> crasmImage(const std::string& source,
                                const std::map<std::string, std::string>& files) {
  test::TempDir dir;
  dir.write("prog.asm", source);
  for (const auto& [name, content] : files)
    dir.write(name, content);
  const test::Process run = test::runProgram({"crasm", "-o", "prog.s19", "prog.asm"}, dir.path());
  if (!dir.exists("prog.s19"))
    return std::nullopt;
  return recordImage(dir.read("prog.s19"));
}

// One construct: a source (assembled from $0100, on a 6800 unless it names its processor), the
// bytes from $0100 that
// --dialect=crasm gives, or the end of its error message; and whether the real crasm is asked.
struct Case {
  std::string source;
  std::string object;
  std::string error = {};
  std::map<std::string, std::string> files = {};
  bool crasmTakesIt = true;
};

// The case's source with its processor (unless it names one) and origin.
std::string withOrigin(const std::string& body) {
  std::string source = body.rfind(" cpu ", 0) == 0 ? "" : " cpu 6800\n";
  source.append(" * = $100\n").append(body);
  return source;
}

void expectCase(const Case& c, bool askCrasm) {
  const std::string source = withOrigin(c.source);
  SCOPED_TRACE(source);
  std::map<std::string, std::string> files = c.files;
  files["prog.asm"] = source;
  for (Paths paths : {Paths::Shortcuts, Paths::Reference}) {
    SCOPED_TRACE(paths == Paths::Shortcuts ? "shortcuts" : "reference path");
    test::Result r = test::runInMemory({"--dialect=crasm", "-s", "prog.asm"}, files, paths);
    if (!c.error.empty()) {
      EXPECT_EQ(3, r.exitCode);
      EXPECT_THAT(r.console, HasSubstr(c.error));
      continue;
    }
    ASSERT_EQ(0, r.exitCode) << r.console;
    Image expected;
    for (std::size_t i = 0; i < c.object.size(); ++i)
      expected[0x100 + static_cast<unsigned>(i)] = static_cast<unsigned char>(c.object[i]);
    const Image image = recordImage(r.file("prog.s19"));
    EXPECT_EQ(expected, image);
    if (askCrasm && c.crasmTakesIt && paths == Paths::Shortcuts) {
      std::map<std::string, std::string> beside = c.files;
      EXPECT_EQ(std::optional<Image>(image), crasmImage(source, beside)) << "crasm differs";
    }
  }
}

TEST(CrasmDialect, EveryConstructGivesTheBytesCrasmGives) {
  const std::vector<Case> cases = {
      // Equates that may be defined again, by equ and by "=".
      {"n equ 1\nn equ 2\n db n\nm = 3\n m = 4\n db m\n", bytes({0x02, 0x04})},
      // Bytes, words, longs and words the other way round.
      {" db 1,$ff\n dw $1234\n dl $12345678\n ddb $1234\n",
       bytes({0x01, 0xff, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x34, 0x12})},
      // Text with the C escapes, quotes among them.
      {" asc \"a\\tb\\\"c\\\\\\0\"\n", bytes({0x61, 0x09, 0x62, 0x22, 0x63, 0x5c, 0x00})},
      // Space filled with a byte, zero by default; alignment to even and odd addresses.
      {" ds 3,$aa\n ds 2\n db 1\n", bytes({0xaa, 0xaa, 0xaa, 0x00, 0x00, 0x01})},
      {" db 1\n align even\n db 2\n align even\n align odd\n db 3\n",
       bytes({0x01, 0x00, 0x02, 0x00, 0x00, 0x03})},
      // Conditional blocks closed by endc, nested, with else.
      {" if 1\n if 0\n db 1\n else\n db 2\n endc\n else\n db 3\n endc\n", bytes({0x02})},
      // Macros: arguments, exitm, a label on the call, local labels of each expansion.
      {"m macro\n db \\2\n if \\1\n exitm\n endc\n db $ee\n endm\n m 0,7\nhere m 1,8\n dw here\n",
       bytes({0x07, 0xee, 0x08, 0x01, 0x02})},
      {"m macro\n.l bra .l\n endm\n m\n m\n", bytes({0x20, 0xfe, 0x20, 0xfe})},
      // Sections: each has its local labels; a dummy one defines labels and places nothing.
      {" code\n.1 bra .1\n code\n.1 bra .1\n dummy\n * = $80\nv ds 2\nw ds 1\n code\n"
       " * = $104\n ldaa w\n",
       bytes({0x20, 0xfe, 0x20, 0xfe, 0x96, 0x82})},
      // include with a bare name.
      {" include inc.asm\n db 2\n", bytes({0x07, 0x02}), "", {{"inc.asm", " db 7\n"}}},
      // The listing's directives change no byte.
      {" nam title\n list off\n db 1\n list on\n clist off\n ilist on\n mlist off\n page\n"
       " page 80,60\n skip 2\n output scode\n db 2\n",
       bytes({0x01, 0x02})},
      // The 6801's instructions after cpu 6801.
      {" cpu 6801\n ldd #1\n", bytes({0xcc, 0x00, 0x01})},
      // Every form of number, and character constants with escapes.
      {" db $1f,1fH,0x1f,37Q,%11111,11111B,0b11111,31\n dw 0FC84H\n db 'a',\"\\n\",'\\''\n"
       " dw 'AB'\n",
       bytes({0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0xfc, 0x84, 0x61, 0x0a, 0x27, 0x41,
              0x42})},
      // The operators' levels: shifts, then ^, &, |, then /, *, then -, +, each its own.
      {" db 1+4>>1\n db $f0|$0f&$3c\n db $ff^$0f&$3c\n db 2*6/4\n db 100-10-5\n db 1<<4>>2\n"
       " db 2*3<<1\n db (1+2)*3\n db -1&$ff\n",
       bytes({0x03, 0xfc, 0x30, 0x02, 0x55, 0x02, 0x0c, 0x09, 0xff})},
      // 32-bit arithmetic.
      {" dl $12345*$1000\n dl -1>>28\n dl -16/4\n",
       bytes({0x12, 0x34, 0x50, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfc})},
      // Names without regard to case; directives and mnemonics in column 1; labels anywhere.
      {"Loop nop\n bra LOOP\nnop\ndb 2\n  here nop\n bra HERE\n",
       bytes({0x01, 0x20, 0xfd, 0x01, 0x02, 0x01, 0x20, 0xfd})},
      // x is the index register after a comma, a name elsewhere.
      {"x equ 5\n db x\n ldaa x,x\n", bytes({0x05, 0xa6, 0x05})},
      // \0 is the number of arguments, as the manual has it (the crasm installed here leaves it
      // in the line and fails).
      {"m macro\n db \\0\n endm\n m 4,5\n", bytes({0x02}), "", {}, false},
      // What crasm refuses, ZELK refuses, by name.
      {" fail stop here\n", "", "stop here."},
      {"lonely\n", "", "Invalid mnemonic."},
      {" cpu 6502\n", "", "Value not within allowed range."},
      {" ldaa #$1234\n", "", "Value not within allowed range."},
      {" align middle\n", "", "Syntax error."},
  };
  const bool askCrasm = crasmAvailable();
  for (const Case& c : cases)
    expectCase(c, askCrasm);
  if (!askCrasm)
    GTEST_SKIP() << "crasm is not installed: the bytes worked out by hand only";
}

// Whole programs written for crasm (tests/programs/dialects/crasm): the image of each is crasm's.
TEST(CrasmDialect, ProgramsGiveTheImageCrasmGives) {
  if (!crasmAvailable())
    GTEST_SKIP() << "crasm is not installed";
  const std::filesystem::path folder =
      std::filesystem::path(ZELK_SOURCE_DIR) / "tests" / "programs" / "dialects" / "crasm";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".asm")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    test::Result r = test::runInMemory({"--dialect=crasm", "-q", "-s", "prog.asm"},
                                       {{"prog.asm", source.str()}});
    ASSERT_EQ(0, r.exitCode) << r.console;
    const Image image = recordImage(r.file("prog.s19"));
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(std::optional<Image>(image), crasmImage(source.str(), {}));
  }
}

} // namespace
} // namespace zelk
