#include "source/reader.h"

#include "core/assembler.h"
#include "core/run_abort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace zelk {
namespace {

// Every line the reader delivers until the input ends.
std::vector<std::string> readAll(Assembler& as) {
  std::vector<std::string> lines;
  while (readSourceLine(as) && lines.size() < 100000)
    lines.emplace_back(as.input.lineBuffer);
  return lines;
}

MemoryHost& files(Assembler& as) { return *as.ownHost; }

TEST(Reader, LinesLoseControlBytesAndKeepTabsAndHighBytes) {
  Assembler as;
  const char text[] = "a\r\nb\tc\x01\x7f\xe9\n\fd\0e\nlast";
  files(as).files["main.zlk"] = std::string(text, sizeof text - 1);
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  std::vector<std::string> expected = {"a\n", "b\tc\x7f\xe9\n", "de\n", "last\n"};
  EXPECT_EQ(expected, readAll(as));
  EXPECT_EQ(3u, as.run.linesRead);
  EXPECT_FALSE(readSourceLine(as)) << "the end of input is reported again";
}

// Lines are copied several bytes at a time: a byte that ends a run of text must be found at
// every place in such a group, whatever its neighbours are.
TEST(Reader, EveryByteIsKeptOrDroppedWhereverItStands) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\n' || byte == 0x1a)
      continue;
    SCOPED_TRACE(byte);
    Assembler as;
    std::string text;
    std::vector<std::string> expected;
    const bool kept = byte >= 0x20 || byte == '\t';
    for (int before = 0; before < 17; ++before) {
      const std::string head(static_cast<std::size_t>(before), 'a' + before % 26);
      // Neighbours on both sides: text, a tab, a high byte, a carriage return.
      const std::string line = head + static_cast<char>(byte) + "\t\x80\r" + head + "z";
      text += line + "\n";
      expected.push_back(head + (kept ? std::string(1, static_cast<char>(byte)) : "") + "\t\x80" +
                         head + "z\n");
    }
    files(as).files["main.zlk"] = text;
    ASSERT_TRUE(openSourceFile(as, "main.zlk"));
    EXPECT_EQ(expected, readAll(as));
  }
}

// Long lines across the ends of windows: each is cut after 251 characters wherever the window
// ends, dropped bytes do not count toward the 251, and a line of exactly 251 characters leaves
// its line end as an empty line.
TEST(Reader, LongLinesAcrossWindowsAreCutAt251Characters) {
  Assembler as;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; text.size() < 4 * InputStack::windowSize; ++i) {
    const int length = 240 + i % 40;
    std::string line;
    std::string kept;
    for (int k = 0; k < length; ++k) {
      const char c = k % 50 == 5 ? '\r' : static_cast<char>('a' + (i + k) % 26);
      line += c;
      if (c != '\r')
        kept += c;
    }
    text += line + "\n";
    for (std::size_t at = 0;; at += 251) {
      expected.push_back(kept.substr(at, 251) + "\n");
      if (kept.size() - at < 251)
        break;
    }
  }
  files(as).files["main.zlk"] = text;
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  EXPECT_EQ(expected, readAll(as));
}

TEST(Reader, LastLineWithoutNewlineHasItsOwnNumber) {
  Assembler as;
  files(as).files["main.zlk"] = "one\ntwo";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  ASSERT_TRUE(readSourceLine(as));
  ASSERT_TRUE(readSourceLine(as));
  EXPECT_STREQ("two\n", as.input.lineBuffer);
  EXPECT_EQ(2u, as.input.top().line);
  EXPECT_FALSE(readSourceLine(as));
  EXPECT_TRUE(as.input.empty());
}

TEST(Reader, CtrlZEndsTheFile) {
  Assembler as;
  files(as).files["main.zlk"] = "one\ntw\x1ao\nthree\n";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  std::vector<std::string> expected = {"one\n", "tw\n"};
  EXPECT_EQ(expected, readAll(as));
}

TEST(Reader, LongLinesAreCutAt251Characters) {
  Assembler as;
  files(as).files["main.zlk"] = std::string(600, 'x') + "\nnext\n";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  std::vector<std::string> lines = readAll(as);
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(std::string(251, 'x') + "\n", lines[0]);
  EXPECT_EQ(std::string(251, 'x') + "\n", lines[1]);
  EXPECT_EQ(std::string(98, 'x') + "\n", lines[2]);
  EXPECT_EQ(2u, as.run.linesRead);
}

// Every piece the reader gives carries the file and number of the line it comes from.
TEST(Reader, EveryPieceOfALineCarriesItsFileAndNumber) {
  struct Case {
    const char* name;
    std::string main;
    std::string include;             // opened after the first line of main
    std::vector<std::string> pieces; // "file:line text"
  };
  const std::string longLine = std::string(300, 'x');
  const Case cases[] = {
      {"last line without a line feed", "one\ntwo", "", {"main:1 one", "main:2 two"}},
      {"a long line",
       "one\n" + longLine + "\nend\n",
       "",
       {"main:1 one", "main:2 " + std::string(251, 'x'), "main:2 " + std::string(49, 'x'),
        "main:3 end"}},
      {"a long last line without a line feed",
       longLine,
       "",
       {"main:1 " + std::string(251, 'x'), "main:1 " + std::string(49, 'x')}},
      {"a line of exactly the longest length",
       std::string(251, 'y') + "\nz\n",
       "",
       {"main:1 " + std::string(251, 'y'), "main:1 ", "main:2 z"}},
      {"carriage returns alone", "one\rtwo\r", "", {"main:1 onetwo"}},
      {"an include's unterminated last line",
       "one\ntwo\n",
       "in1\nin2",
       {"main:1 one", "inc:1 in1", "inc:2 in2", "main:1 ", "main:2 two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler as;
    files(as).files["main"] = c.main;
    files(as).files["inc"] = c.include;
    ASSERT_TRUE(openSourceFile(as, "main"));
    std::vector<std::string> pieces;
    while (readSourceLine(as)) {
      std::string text = as.input.lineBuffer;
      text.pop_back();
      pieces.push_back(as.input.top().name + ":" + std::to_string(as.input.top().line) + " " +
                       text);
      if (pieces.size() == 1 && !c.include.empty()) {
        ASSERT_TRUE(openSourceFile(as, "inc"));
      }
    }
    EXPECT_EQ(c.pieces, pieces);
  }
}

TEST(Reader, WindowsOfAnyLengthReadWhole) {
  for (std::size_t size : {8191u, 8192u, 8193u, 3 * 8192u, 3 * 8192u + 5}) {
    SCOPED_TRACE(size);
    Assembler as;
    std::string text;
    std::uint32_t lines = 0;
    while (text.size() + 10 <= size) {
      text += "line " + std::to_string(1000 + lines % 1000) + "\n";
      ++lines;
    }
    text += std::string(size - text.size() - 1, 'z') + "\n";
    ++lines;
    ASSERT_EQ(size, text.size());
    files(as).files["main.zlk"] = text;
    ASSERT_TRUE(openSourceFile(as, "main.zlk"));
    std::string joined;
    for (const std::string& line : readAll(as))
      joined += line;
    EXPECT_EQ(text, joined);
    EXPECT_EQ(lines, as.run.linesRead);
  }
}

TEST(Reader, AnIncludedFileEndsWithOneMoreLineOfTheIncluder) {
  Assembler as;
  std::string big(9000, 'b'); // the includer's window must be read again after the include
  files(as).files["main.zlk"] = "first\n" + big + "\nsecond\nthird\n";
  files(as).files["inc.zlk"] = "inner\nlast";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  ASSERT_TRUE(readSourceLine(as));
  for (int i = 0; i < 36; ++i) // into the second window of main.zlk
    ASSERT_TRUE(readSourceLine(as));
  ASSERT_TRUE(openSourceFile(as, "inc.zlk"));
  EXPECT_EQ(1, as.input.top().fileNumber);
  std::vector<std::string> lines = readAll(as);
  std::vector<std::string> expected = {"inner\n", "last\n", "\n", "second\n", "third\n"};
  EXPECT_EQ(expected, lines) << "the included file's last line is its own, then the file ends";
}

TEST(Reader, TwentyOneFramesAtMost) {
  Assembler as;
  files(as).files["self.zlk"] = "x\n";
  for (int i = 0; i < InputStack::maxFrames; ++i)
    ASSERT_TRUE(openSourceFile(as, "self.zlk"));
  EXPECT_FALSE(openSourceFile(as, "self.zlk"));
  EXPECT_EQ(1u, as.run.errorCount);
  EXPECT_EQ(21, as.input.depth);
  EXPECT_FALSE(openSourceFile(as, "missing.zlk"));
}

TEST(Reader, MissingFileIsReported) {
  Assembler as;
  files(as).files["main.zlk"] = "x\n";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  ASSERT_TRUE(readSourceLine(as));
  EXPECT_FALSE(openSourceFile(as, "missing.zlk"));
  EXPECT_EQ("1:x\n\"main.zlk\",1 : File not found.\n", files(as).out);
}

TEST(Reader, ProgressEveryHundredLinesOrTwentyFiveWhenVerbose) {
  for (bool verbose : {false, true}) {
    Assembler as;
    as.options.verbose = verbose;
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += "l\n";
    files(as).files["main.zlk"] = text;
    ASSERT_TRUE(openSourceFile(as, "main.zlk"));
    readAll(as);
    std::string expected = verbose ? "\rReading from file \"main.zlk\"\n"
                                     "Reading line    25\rReading line    50\rReading line    75\r"
                                     "Reading line   100\rReading line   125\rReading line   150\r"
                                     "Reading line   175\rReading line   200\r"
                                   : "Reading line   100\rReading line   200\r";
    EXPECT_EQ(expected, files(as).err);
  }
}

// A line that does not advance the count (a cut line, the line an include file's end gives its
// includer, a last line without its newline) shows the count again when it is a multiple.
TEST(Reader, ProgressIsShownAgainForLinesThatKeepTheCount) {
  Assembler as;
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "l\n";
  text += std::string(300, 'c') + "\n";
  for (int i = 0; i < 99; ++i)
    text += "l\n";
  text += "last";
  files(as).files["main.zlk"] = text;
  files(as).files["inc.zlk"] = "i\ni\ni\n";
  ASSERT_TRUE(openSourceFile(as, "main.zlk"));
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(readSourceLine(as));
  ASSERT_TRUE(openSourceFile(as, "inc.zlk"));
  EXPECT_EQ(3u + 1 + 2 + 99 + 1, readAll(as).size());
  EXPECT_EQ("Reading line   100\r"  // line 100
            "Reading line   100\r"  // the end of inc.zlk
            "Reading line   100\r"  // the first 251 characters of line 101
            "Reading line   200\r"  // line 200
            "Reading line   200\r", // last, without a newline
            files(as).err);
}

TEST(Reader, IncludePathElementsMakeCandidates) {
  struct Case {
    std::string path;
    std::string found;
  };
  const Case cases[] = {
      {";", "x.asm"},        {";C:", "C:x.asm"},     {";C:\\INC\\", "C:\\INC\\x.asm"},
      {";inc", "inc/x.asm"}, {";inc/", "inc/x.asm"}, {";one;two", "two/x.asm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Assembler as;
    as.options.includePath = c.path;
    files(as).files[c.found] = "included\n";
    ASSERT_EQ(ErrorCode::None, as.values.push(Value{ValueKind::String, 0, "x.asm"}));
    EXPECT_EQ(ErrorCode::None, includeDirective(as, 0));
    ASSERT_EQ(1, as.input.depth);
    EXPECT_EQ(c.found, as.input.top().name);
  }
  Assembler as;
  ASSERT_EQ(ErrorCode::None, as.values.push(Value{ValueKind::String, 0, "none.asm"}));
  EXPECT_EQ(ErrorCode::FileNotFound, includeDirective(as, 0));
}

// A source of more than 4 GiB that exists only as a rule: it is lines of 16 bytes, each holding
// its own number in 15 digits, so that any window of it says where it was read from.
class HugeSource final : public InputFile {
public:
  static constexpr std::uint64_t size = (std::uint64_t{1} << 32) + 65536;
  static constexpr std::uint64_t lineBytes = 16;

  static std::string line(std::uint64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%015llu\n", static_cast<unsigned long long>(number));
    return text;
  }

  std::size_t read(char* buffer, std::size_t count) override {
    std::size_t got = 0;
    for (; got < count && offset_ < size; ++got, ++offset_)
      buffer[got] = line(offset_ / lineBytes)[offset_ % lineBytes];
    return got;
  }
  bool seek(std::uint64_t offset) override {
    offset_ = offset;
    return true;
  }
  std::optional<FileIdentity> identity() override { return std::nullopt; }

private:
  std::uint64_t offset_ = 0;
};

class HugeHost final : public MemoryHost {
public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    if (name == "huge.zlk")
      return std::make_unique<HugeSource>();
    return MemoryHost::openRead(name);
  }
};

// Puts the reader of huge.zlk at offset, a multiple of the line length, as if it had read the
// file up to there.
void readFrom(Assembler& as, std::uint64_t offset) {
  ASSERT_TRUE(openSourceFile(as, "huge.zlk"));
  SourceFrame& frame = as.input.top();
  frame.position = offset - offset % InputStack::windowSize;
  frame.cursor = static_cast<std::size_t>(offset % InputStack::windowSize);
  as.input.resumeFrame();
}

TEST(Reader, ASourceOfMoreThan4GiBIsReadOnAcrossThe4GiBMark) {
  HugeHost host;
  Assembler as(host);
  const std::uint64_t fourGiB = std::uint64_t{1} << 32;
  // Two windows before the mark; lines go on past it, to the end of the file.
  readFrom(as, fourGiB - 2 * InputStack::windowSize);
  std::uint64_t number = (fourGiB - 2 * InputStack::windowSize) / HugeSource::lineBytes;
  const std::uint64_t last = HugeSource::size / HugeSource::lineBytes - 1;
  int wrong = 0;
  while (readSourceLine(as) && number <= last)
    wrong += as.input.lineBuffer != HugeSource::line(number++);
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(last + 1, number) << "the input ends with the file's last line";
}

TEST(Reader, AnIncludeFromBeyond4GiBResumesWhereItStood) {
  HugeHost host;
  host.files["inc.zlk"] = "included\n";
  Assembler as(host);
  const std::uint64_t offset = (std::uint64_t{1} << 32) + 3 * InputStack::windowSize + 32;
  const std::uint64_t number = offset / HugeSource::lineBytes;
  readFrom(as, offset);
  ASSERT_TRUE(readSourceLine(as));
  EXPECT_EQ(HugeSource::line(number), as.input.lineBuffer);
  ASSERT_TRUE(openSourceFile(as, "inc.zlk"));
  const std::vector<std::string> expected = {"included\n", "\n", HugeSource::line(number + 1)};
  std::vector<std::string> lines;
  for (int i = 0; i < 3 && readSourceLine(as); ++i)
    lines.emplace_back(as.input.lineBuffer);
  EXPECT_EQ(expected, lines);
}

} // namespace
} // namespace zelk
