/*
 * Checks how S-record, Intel-hex and plain binary files are placed at the location counter, mostly
 * by handing small in-memory files straight to the readers and then looking at the image. Helpers
 * build records with matching checksums, and the fixture stores the text as a file, sets the
 * location counter, runs the reader and renders memory as text. The image and the statement
 * outlive an include, so the loops that place bytes reset both before each case. The last two
 * tests run whole assemblies instead, where the include statement picks the reader.
 */
#include "source/object_include.h"

#include "core/assembler.h"

#include "support.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

// Keeps the low byte alone, so callers may pass a whole address or a complemented sum: 0x1000
// gives "00".
std::string hexByte(std::uint32_t byte) { return formatText("%02X", byte & 0xff); }

// An S1 line for data at address, with its checksum.
std::string sRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  // An S1 count covers two address bytes and the checksum as well as the data, hence the 3. For
  // {0x86, 0x01} at 0x1000 the count is 5, the sum 0x9c and its complement 0x63, which gives
  // S1051000860163.
  std::uint32_t count = static_cast<std::uint32_t>(data.size()) + 3;
  std::uint32_t sum = count + (address >> 8) + (address & 0xff);
  std::string line = "S1" + hexByte(count) + hexByte(address >> 8) + hexByte(address);
  for (std::uint8_t byte : data) {
    line += hexByte(byte);
    sum += byte;
  }
  return line + hexByte(~sum) + "\n";
}

// An Intel-hex data line for data at address, with its checksum.
std::string intelRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  auto count = static_cast<std::uint32_t>(data.size());
  // The record type also belongs to the sum, but type 00 adds nothing to it. For {0x86, 0x01} at
  // 0x1000 the sum is 0x99, and 0 - 0x99 leaves the checksum 0x67.
  std::uint32_t sum = count + (address >> 8) + (address & 0xff);
  std::string line = ":" + hexByte(count) + hexByte(address >> 8) + hexByte(address) + "00";
  for (std::uint8_t byte : data) {
    line += hexByte(byte);
    sum += byte;
  }
  return line + hexByte(0u - sum) + "\n";
}

// Consecutive byte values from first on, wrapping from 0xff to 0x00, so a byte's value tells its
// place in the data.
std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<std::uint8_t>(first + i);
  return data;
}

// A pass-1 statement at the location counter, with the files of the memory host.
class ObjectIncludeTest : public ::testing::Test {
protected:
  ObjectIncludeTest() { as.run.pass = 1; }

  // Leaves the image, byteCount and any pending error as they were; a caller that includes twice
  // must reset them itself or the second result depends on the first.
  ErrorCode includeRecords(const std::string& text, std::uint16_t at = 0x2000) {
    as.ownHost->files["data.s19"] = text;
    as.location.locationCounter = at;
    return readRecordInclude(as, "data.s19");
  }

  // The bytes from address on, "--" where nothing was written.
  std::string memory(std::uint16_t address, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      // An image word carries 0x100 beside its byte once the address has been written, which tells
      // a written 0xff from an untouched cell. The address wraps at 16 bits.
      std::uint16_t word = as.image.get(static_cast<std::uint16_t>(address + i));
      if (i > 0)
        text += ' ';
      text += (word & 0x100) != 0 ? formatText("%02x", word & 0xff) : std::string("--");
    }
    return text;
  }

  Assembler as;
};

TEST_F(ObjectIncludeTest, SingleRecordLines) {
  struct Case {
    const char* line;
    ErrorCode result;
    const char* placed; // the four bytes from the location counter
  };
  // The refused lines fail at different steps, which the placed bytes show. A bad first character,
  // an unreadable Intel type or a data count of 0 (S1 count 03 less 3) stops before any byte; a
  // bad digit pair stops after the bytes before it; a missing or wrong checksum stops after all of
  // them. Other S types and nonzero Intel types are skipped before their checksum is looked at.
  const Case cases[] = {
      {"S1051000860163\n", ErrorCode::None, "86 01 -- --"},
      {":02100000860167\n", ErrorCode::None, "86 01 -- --"},
      {"S105100086abb9\n", ErrorCode::None, "86 ab -- --"},
      {":0210000086abbd\n", ErrorCode::None, "86 ab -- --"},
      {"S1051000860163 trailing text\n", ErrorCode::None, "86 01 -- --"},
      {"S1051000860163", ErrorCode::None, "86 01 -- --"},
      // The data is placed before the checksum that follows it is checked.
      {"S1051000860164\n", ErrorCode::InvalidIncludeLine, "86 01 -- --"},
      {":02100000860168\n", ErrorCode::InvalidIncludeLine, "86 01 -- --"},
      {"S10510008601\n", ErrorCode::InvalidIncludeLine, "86 01 -- --"},
      {"S1051000860G63\n", ErrorCode::InvalidIncludeLine, "86 -- -- --"},
      {" S1051000860163\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"s1051000860163\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"1051000860163\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"S1031000EC\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {":00100000F0\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"S1\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"S105100\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {":0210\n", ErrorCode::InvalidIncludeLine, "-- -- -- --"},
      {"S0030000FC\n", ErrorCode::None, "-- -- -- --"},
      {"S9030000FC\n", ErrorCode::None, "-- -- -- --"},
      {"S5030001FB\n", ErrorCode::None, "-- -- -- --"},
      {":00000001FF\n", ErrorCode::None, "-- -- -- --"},
      {":020000040000FA\n", ErrorCode::None, "-- -- -- --"},
      {"; comment\n", ErrorCode::None, "-- -- -- --"},
      {"\n", ErrorCode::None, "-- -- -- --"},
      {"S\n", ErrorCode::None, "-- -- -- --"},
      {"", ErrorCode::None, "-- -- -- --"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without a clean image the second case would write over the bytes of the first and come back
    // with OverwritingMemory.
    as.image.reset(0xff);
    as.statement.reset(0);
    EXPECT_EQ(c.result, includeRecords(c.line));
    EXPECT_EQ(c.placed, memory(0x2000, 4));
  }
}

TEST_F(ObjectIncludeTest, DataCountsFromOneTo56) {
  struct Case {
    const char* name;
    std::string line;
    ErrorCode result;
    std::uint16_t byteCount;
  };
  // The longest line, Intel with 57, has 126 characters with its newline and still fits one piece
  // of 127, so the refusal comes from the count and not from a cut line. The count is checked
  // before any byte is emitted, hence byteCount 0.
  const Case cases[] = {
      {"S1 with 56", sRecord(0x1000, counting(56)), ErrorCode::None, 56},
      {"Intel with 56", intelRecord(0x1000, counting(56)), ErrorCode::None, 56},
      {"S1 with 1", sRecord(0x1000, counting(1)), ErrorCode::None, 1},
      {"Intel with 1", intelRecord(0x1000, counting(1)), ErrorCode::None, 1},
      {"S1 with 57", sRecord(0x1000, counting(57)), ErrorCode::InvalidIncludeLine, 0},
      {"Intel with 57", intelRecord(0x1000, counting(57)), ErrorCode::InvalidIncludeLine, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as.statement.reset(0);
    as.image.reset(0xff);
    EXPECT_EQ(c.result, includeRecords(c.line));
    EXPECT_EQ(c.byteCount, as.statement.byteCount);
    EXPECT_EQ(c.byteCount != 0 ? "00" : "--", memory(0x2000, 1));
  }
}

TEST_F(ObjectIncludeTest, DataMovesAsABlockToTheLocationCounter) {
  // The first data record only sets the reference address. It ends at 0xf003, where the second
  // begins, so the distance added between them is 0.
  const std::string file =
      "S00600004844521B\n" + sRecord(0xf000, {1, 2, 3}) + sRecord(0xf003, {4}) + "S9030000FC\n";
  EXPECT_EQ(ErrorCode::None, includeRecords(file, 0x2000));
  EXPECT_EQ("01 02 03 04 --", memory(0x2000, 5));
  EXPECT_EQ(4, as.statement.byteCount);
  EXPECT_EQ("-- -- -- --", memory(0xf000, 4));

  // A fresh assembler with the location counter at the file's own first address: the block then
  // lands where the records say.
  Assembler own;
  own.run.pass = 1;
  own.ownHost->files["data.s19"] = file;
  own.location.locationCounter = 0xf000;
  EXPECT_EQ(ErrorCode::None, readRecordInclude(own, "data.s19"));
  for (std::uint16_t i = 0; i < 4; ++i)
    EXPECT_EQ(0x101 + i, own.image.get(static_cast<std::uint16_t>(0xf000 + i)));
}

TEST_F(ObjectIncludeTest, GapsBetweenRecordsAreSkipped) {
  std::string file = sRecord(0x1000, counting(16, 0x10)) + sRecord(0x1020, counting(16, 0x30));
  EXPECT_EQ(ErrorCode::None, includeRecords(file, 0x3000));
  // A gap counts towards byteCount: after 16 bytes the reader expects 0x1010, the record at 0x1020
  // adds 16 more, and its data brings the total to 48.
  EXPECT_EQ(48, as.statement.byteCount);
  EXPECT_EQ("10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f", memory(0x3000, 16));
  EXPECT_EQ("-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --", memory(0x3010, 16));
  EXPECT_EQ("30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f", memory(0x3020, 16));
  EXPECT_EQ("--", memory(0x3030, 1));
}

TEST_F(ObjectIncludeTest, ARecordBelowThePreviousOneMovesPlacementBack) {
  // After 4 bytes at 0x1010 the next address is 0x1014; a record at 0x1000 lies 20 below it.
  std::string file = sRecord(0x1010, {1, 2, 3, 4}) + intelRecord(0x1000, {5, 6});
  EXPECT_EQ(ErrorCode::None, includeRecords(file, 0x4000));
  EXPECT_EQ("05 06 -- -- -- -- -- -- -- -- -- -- -- -- -- -- 01 02 03 04", memory(0x3ff0, 20));
  // byteCount is 16 bits wide and wraps: 4 - 20 gives 0xfff0, which added to 0x4000 reaches
  // 0x3ff0, and two bytes more leave 0xfff2.
  EXPECT_EQ(static_cast<std::uint16_t>(4 - 20 + 2), as.statement.byteCount);
}

TEST_F(ObjectIncludeTest, BothRecordFormsInOneFileAndReadingGoesOnAfterEndRecords) {
  // The addresses run on from one record form to the other, since both share one expected address;
  // a separate state for each form would break the row of bytes.
  std::string file = "; made by hand\n\n" + sRecord(0x0100, {0xaa}) + ":00000001FF\n" +
                     intelRecord(0x0101, {0xbb}) + "S9030000FC\n" + sRecord(0x0102, {0xcc});
  as.ownHost->files["mixed.hex"] = file;
  as.location.locationCounter = 0x0500;
  EXPECT_EQ(ErrorCode::None, readRecordInclude(as, "mixed.hex"));
  EXPECT_EQ("aa bb cc --", memory(0x0500, 4));
}

TEST_F(ObjectIncludeTest, TheFirstInvalidLineStopsReadingAndEarlierBytesStay) {
  std::string file = sRecord(0x1000, {1, 2}) + "S1 not a record\n" + sRecord(0x1002, {3});
  EXPECT_EQ(ErrorCode::InvalidIncludeLine, includeRecords(file));
  EXPECT_EQ("01 02 --", memory(0x2000, 3));
}

TEST_F(ObjectIncludeTest, CarriageReturnLineEndsReadLikeNewlines) {
  // The blank line matters here: with its carriage return kept it would begin with a character
  // that no record or comment starts with, and be refused.
  std::string file = "S00600004844521B\r\n\r\nS1051000860163\r\n";
  EXPECT_EQ(ErrorCode::None, includeRecords(file));
  EXPECT_EQ("86 01 --", memory(0x2000, 3));
}

// Lines are read 127 characters at a time, and every piece is taken as a line of its own.
TEST_F(ObjectIncludeTest, LongLinesAreReadInPiecesOf127Characters) {
  struct Case {
    const char* name;
    std::string file;
    ErrorCode result;
  };
  const std::string record = "S1051000860163";
  // What follows the cut decides the result. A leftover newline or ";" is skipped, while a
  // leftover "x" or space starts a line that is no record. Blanks after a checksum are ignored as
  // long as they stay in the record's own piece.
  const Case cases[] = {
      {"127-character comment", ";" + std::string(126, 'x') + "\n" + record + "\n",
       ErrorCode::None},
      // The newline after 127 characters is read as an empty line.
      {"128-character comment", ";" + std::string(127, 'x') + "\n" + record + "\n",
       ErrorCode::InvalidIncludeLine},
      {"comment continued by a comment", ";" + std::string(126, 'x') + ";\n" + record + "\n",
       ErrorCode::None},
      {"record padded to 127", record + std::string(127 - record.size(), ' ') + "\n",
       ErrorCode::None},
      {"record padded beyond 127", record + std::string(128 - record.size(), ' ') + "\n",
       ErrorCode::InvalidIncludeLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as.image.reset(0xff);
    as.statement.reset(0);
    EXPECT_EQ(c.result, includeRecords(c.file));
  }
}

TEST_F(ObjectIncludeTest, AtMost16384RecordBytesAreTaken) {
  // 292 full records hold 16352 bytes; 32 more reach the limit exactly.
  std::string file;
  // Each record starts where the one before ended, so no gap enters byteCount and it equals the
  // number of data bytes.
  for (std::uint32_t record = 0; record < 292; ++record)
    file += sRecord(static_cast<std::uint16_t>(record * 56), counting(56));
  EXPECT_EQ(ErrorCode::None, includeRecords(file + sRecord(292 * 56, counting(32)), 0));
  EXPECT_EQ(16384, as.statement.byteCount);

  as.statement.reset(0);
  as.image.reset(0xff);
  // The 33rd byte finds the budget at 0 and ends the include, so the record at 0x8000 is not
  // reached. Data from 0x40 on makes the last byte that fits 0x40 + 31 = 0x5f.
  std::string passing = file + sRecord(292 * 56, counting(33, 0x40)) + sRecord(0x8000, {1});
  EXPECT_EQ(ErrorCode::InvalidIncludeLine, includeRecords(passing, 0));
  EXPECT_EQ(16384, as.statement.byteCount);
  EXPECT_EQ("5f --", memory(16383, 2)) << "the 32 bytes that fit are placed";
}

TEST_F(ObjectIncludeTest, ProgressLinesCountEveryLine) {
  struct Case {
    bool verbose;
    bool quiet;
    const char* progress;
  };
  const Case cases[] = {
      {false, false, "Reading line   100\rReading line   200\r"},
      {true, false,
       "Reading line    25\rReading line    50\rReading line    75\rReading line   100\r"
       "Reading line   125\rReading line   150\rReading line   175\rReading line   200\r"
       "Reading line   225\r"},
      {false, true, ""},
      {true, true, ""},
  };
  // Skipped lines count too, as progress is shown before a line is classified. 249 lines stop one
  // short of 250, so the last verbose report is 225.
  std::string file;
  for (int line = 0; line < 249; ++line)
    file += "; line\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "verbose " << c.verbose << " quiet " << c.quiet);
    as.ownHost->err.clear();
    as.options.verbose = c.verbose;
    as.options.quiet = c.quiet;
    EXPECT_EQ(ErrorCode::None, includeRecords(file));
    EXPECT_EQ(c.progress, as.ownHost->err);
  }
}

TEST_F(ObjectIncludeTest, MissingFilesGiveFileNotFound) {
  EXPECT_EQ(ErrorCode::FileNotFound, readRecordInclude(as, "none.s19"));
  EXPECT_EQ(ErrorCode::FileNotFound, readBinaryInclude(as, "none.bin"));
}

// 16384 bytes are taken; one byte more is refused (before, the rest was dropped without a word).
TEST_F(ObjectIncludeTest, BinaryFilesGiveAtMost16384Bytes) {
  std::string data(16384, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  as.ownHost->files["full.bin"] = data;
  as.ownHost->files["over.bin"] = data + "x";
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::None, readBinaryInclude(as, "full.bin"));
  EXPECT_EQ(16384, as.statement.byteCount);
  EXPECT_EQ("00 07 0e", memory(0x1000, 3));
  // Byte 16383 is (16383 * 7) mod 256 = 0xf9.
  EXPECT_EQ("f9 --", memory(0x1000 + 16383, 2));
  // The reader probes for one byte past the limit and returns ValueOutOfRange ahead of any pending
  // memory error.
  Assembler over;
  over.ownHost->files = as.ownHost->files;
  EXPECT_EQ(ErrorCode::ValueOutOfRange, readBinaryInclude(over, "over.bin"));
}

TEST_F(ObjectIncludeTest, BinaryInTheBssSegmentIsCountedOnly) {
  as.ownHost->files["blob.bin"] = std::string(300, 'z');
  as.location.currentSegment = segment::bss;
  EXPECT_EQ(ErrorCode::None, readBinaryInclude(as, "blob.bin"));
  // In this segment the bytes still advance byteCount, though the image stays untouched.
  EXPECT_EQ(300, as.statement.byteCount);
  EXPECT_EQ("-- --", memory(0, 2));
}

TEST_F(ObjectIncludeTest, MemoryErrorsComeBackAtTheEndWithEveryBytePlaced) {
  // Marks the middle one of the three addresses as written. The collision is kept as the pending
  // error while reading goes on, and the new byte replaces 0x55.
  as.image.put(0x2001, 0x55);
  EXPECT_EQ(ErrorCode::OverwritingMemory, includeRecords(sRecord(0x1000, {1, 2, 3})));
  EXPECT_EQ("01 02 03", memory(0x2000, 3));

  // The image is deliberately not reset: the three bytes just placed are what the binary file
  // collides with.
  as.statement.reset(0);
  as.ownHost->files["b.bin"] = "\x04\x05\x06";
  EXPECT_EQ(ErrorCode::OverwritingMemory, readBinaryInclude(as, "b.bin"));
  EXPECT_EQ("04 05 06", memory(0x2000, 3));

  as.statement.reset(0);
  // An address equal to the limit is already outside memory.
  as.location.memsizeLimit = 0x1000;
  EXPECT_EQ(ErrorCode::OutsideMemory, includeRecords(sRecord(0x1000, {1}), 0x1000));
}

// Whole assemblies; they need the statement processor.
TEST(ObjectIncludeRun, RecordsLandAtTheLocationCounter) {
  // The record's own address, 0x1000, gives way to the org address, and its two bytes move the
  // label to $2002. The third byte of the output is the nop.
  test::Result r = test::assemble(" org $2000\n include \"data.s19\"\nnext nop\n", {"-q", "-t"},
                                  "prog.zlk", {{"data.s19", "S1051000860163\nS9030000FC\n"}});
  ASSERT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ("\x86\x01\x01", r.file("prog.bin"));
  EXPECT_NE(std::string::npos, r.listing().find("                next : $2002           8194\n"));
}

TEST(ObjectIncludeRun, AnInvalidLineIsReportedOnTheIncludeStatement) {
  test::Result r = test::assemble("\n include \"data.hex\"\n", {"-q"}, "prog.zlk",
                                  {{"data.hex", ":02100000860168\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_NE(std::string::npos,
            r.console.find("\"prog.zlk\",2 : Invalid line in S-records or intel-hex include "
                           "file.\n"));
}

} // namespace
} // namespace zelk
