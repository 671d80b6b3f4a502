/*
 * Checks the debug information file from both sides: the exact bytes the writer produces, and what
 * the reader makes of them. The writer tests append records in file order (header, processor tag,
 * file names, a 0 byte, symbols, a 0 byte, lines) on an Assembler's in-memory file, compare the
 * bytes with strings built by hand, and in many cases decode them and compare the result with a
 * DebugInfo filled in by hand. The reader tests shorten or damage a good file and look at the
 * reason given. The last tests run whole assemblies and decode prog.dbg.
 */
#include "debuginfo/debug_file.h"

#include "core/assembler.h"
#include "debuginfo/debug_reader.h"
#include "symbols/symbol_report.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zelk {

// Failures show the whole decoded file.
void PrintTo(const DebugInfo& info, std::ostream* out) { *out << "\n" << describeDebugInfo(info); }

namespace {

// The header of every file the assembler writes, built field by field: 124 bytes, so the
// length characters are '1' (124 / 64 + 0x30) and 'l' (124 % 64 + 0x30).
std::string expectedHeader() {
  std::string header = "INFO1l\b\b\b\b\b\b"
                       "This is a Morvalden source-level debug information file [0.60]\r\n";
  header += copyrightText;
  // The explicit count of 6 is needed because the literal holds 0x00 bytes; without it the string
  // would stop after 0x1A.
  header += std::string("\r\n\x1a\x00\x00\x01", 6);
  // The two checksum bytes are still to come, which makes 124. They are left out of the sum, so it
  // has to be taken before they are appended.
  EXPECT_EQ(122u, header.size());
  std::uint16_t checksum = headerChecksum(header);
  header += static_cast<char>(checksum >> 8);
  header += static_cast<char>(checksum & 0xff);
  return header;
}

// The decoded form of a file that holds nothing beyond its header yet.
DebugInfo headerOnly(const std::string& header) {
  // Callers add the files, symbols and lines they expect, and set hasLineSection when the line
  // section was written.
  DebugInfo info;
  info.headerLength = 124;
  info.description = debugDescription;
  info.version = 60;
  info.copyright = copyrightText;
  info.headerFlags = 1;
  // Taken from the expected header rather than from the file under test, so a wrong checksum in
  // the written file shows up as a difference. The high byte comes first.
  info.checksum = static_cast<std::uint16_t>(static_cast<std::uint8_t>(header[122]) << 8 |
                                             static_cast<std::uint8_t>(header[123]));
  info.checksumValid = true;
  info.processorTag = 0x4d01a900;
  return info;
}

// Builds a string from byte values. Zeros inside the list are kept, which a plain literal would
// lose, and values above 0x7f need no cast at the call.
std::string bytes(std::initializer_list<int> list) {
  std::string text;
  for (int b : list)
    text += static_cast<char>(b);
  return text;
}

// A run that writes prog.dbg, up to the processor tag.
class DebugFileTest : public ::testing::Test {
protected:
  // The tag has to follow the header directly, so it is written here before a test can append a
  // name. A test that reaches the line section through reportSymbols moves to pass 2 itself.
  DebugFileTest() {
    as.run.pass = 1;
    as.run.debugFile = openDebugFile(as.host, "prog.dbg");
    writeProcessorTag(as);
  }

  // Returns a copy, so a test can keep the bytes of one moment and go on appending records.
  std::string written() { return std::string(debugBytesSoFar(as)); }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. When the reader
  // refuses the file, the caller still gets the part decoded so far and its comparison fails too.
  DebugInfo decode() {
    DebugInfo info;
    std::string error;
    EXPECT_TRUE(readDebugInfo(written(), info, error)) << error;
    return info;
  }

  Assembler as;
};

// For "abc" the sum goes 0x61, then 0xc2 + 0x62 = 0x124, then 0x248 + 0x63 = 0x2ab. Adding before
// rotating would give another result.
TEST(DebugHeader, ChecksumRotatesThenAdds) {
  EXPECT_EQ(0, headerChecksum(""));
  EXPECT_EQ(0x02ab, headerChecksum("abc"));
  // 0x80 moved up by eight rotations reaches bit 15; the ninth carries it round to bit 0.
  EXPECT_EQ(0x8000, headerChecksum(std::string("\x80", 1) + std::string(8, '\0')));
  EXPECT_EQ(0x0001, headerChecksum(std::string("\x80", 1) + std::string(9, '\0')));
}

// Here the length is 150 = 2 * 64 + 22, hence '2' and 0x30 + 22 = 'F'. The last six bytes start at
// offset 144: 0x1A, 0x00, the flags and the checksum, which covers the 148 bytes before it.
TEST(DebugHeader, LengthCharactersVersionAndFlags) {
  // 29 bytes around the two texts: a 55-byte description and a 66-byte line make 150 bytes.
  std::string copyright(66, 'c');
  std::string header = debugFileHeader(debugDescription, 60, 0, copyright.c_str());
  ASSERT_EQ(150u, header.size());
  EXPECT_EQ("INFO2F", header.substr(0, 6));
  EXPECT_EQ(bytes({0x1a, 0x00, 0x00, 0x01}), header.substr(144, 4));
  std::uint16_t stored = static_cast<std::uint16_t>(static_cast<std::uint8_t>(header[148]) << 8 |
                                                    static_cast<std::uint8_t>(header[149]));
  EXPECT_EQ(headerChecksum(header.substr(0, 148)), stored);

  // The version is given in hundredths and the part after the dot has two digits, so 5 becomes
  // 0.05 and not 0.5. 999 is the largest value accepted.
  EXPECT_NE(std::string::npos, debugFileHeader("d", 999, 0, "c").find(" [9.99]\r\n"));
  EXPECT_NE(std::string::npos, debugFileHeader("d", 5, 0, "c").find(" [0.05]\r\n"));
  EXPECT_EQ("", debugFileHeader("d", 1000, 0, "c")) << "versions above 999 are refused";
  // The flags sit just before the checksum, four bytes from the end, high byte first: 0x0104 with
  // bit 0 added is 0x0105.
  std::string flagged = debugFileHeader("d", 60, 0x0104, "c");
  EXPECT_EQ(bytes({0x01, 0x05}), flagged.substr(flagged.size() - 4, 2)) << "bit 0 is always set";
}

// The tag follows the header as four bytes, high byte first. The second assembler differs only in
// its processor tag, so the header bytes must stay the same.
TEST_F(DebugFileTest, HeaderAndProcessorTags) {
  std::string header = expectedHeader();
  EXPECT_EQ(header + bytes({0x4d, 0x01, 0xa9, 0x00}), written());

  Assembler extended;
  extended.processor.processorTag = 0x4d01a901;
  extended.run.debugFile = openDebugFile(extended.host, "x.dbg");
  writeProcessorTag(extended);
  EXPECT_EQ(header + bytes({0x4d, 0x01, 0xa9, 0x01}), std::string(debugBytesSoFar(extended)));
}

TEST(DebugFile, UncreatableFileGivesNothing) {
  Assembler as;
  as.ownHost->uncreatable.insert("prog.dbg");
  EXPECT_EQ(nullptr, openDebugFile(as.host, "prog.dbg"));
}

// Covers the choice between 2 and 4 value bytes. 0x8000 fits in 2 because short values are read
// back unsigned; -1 would come back as 65535 that way, so it takes 4 bytes and flag bit 7, which
// turns 0x50 into 0xd0. Undefined symbols and macros get no record, and the rest come out in name
// order.
TEST_F(DebugFileTest, FileNamesSymbolsAndEmptyLineSection) {
  recordSourceFile(as, "prog.zlk");
  recordSourceFile(as, "inc/defs.inc");
  // A repeated name gets a record of its own, so that file numbers keep matching positions in the
  // list.
  recordSourceFile(as, "prog.zlk");
  as.symbols.define("SMALL", 0x8000, SymbolKind::Fixed, 0x15, 1);
  as.symbols.define("MINUS", -1, SymbolKind::Variable, 0x50, 1);
  as.symbols.define("WIDE", 0x10000, SymbolKind::Fixed, 0x50, 1);
  as.symbols.define("ZERO", 0, SymbolKind::Fixed, 0x40, 1);
  as.symbols.define("LOOSE", 3, SymbolKind::Undefined, 0, 1);
  as.symbols.define("MAC", 0, SymbolKind::Macro, 0, 1);
  as.options.sourceName = "prog.zlk";
  // No endDebugList call is needed here: reportSymbols ends the name list, writes the symbols and
  // ends their section.
  reportSymbols(as);
  as.run.pass = 2;
  finishDebugFile(as);

  std::string header = expectedHeader();
  std::string expected = header + bytes({0x4d, 0x01, 0xa9, 0x00});
  expected += "\x08prog.zlk\x0cinc/defs.inc\x08prog.zlk";
  expected += '\0';
  expected += "\x05MINUS" + bytes({0xd0, 0xff, 0xff, 0xff, 0xff});
  expected += "\x05SMALL" + bytes({0x15, 0x80, 0x00});
  expected += "\x04WIDE" + bytes({0xd0, 0x00, 0x01, 0x00, 0x00});
  expected += "\x04ZERO" + bytes({0x40, 0x00, 0x00});
  // The first 0 ends the symbol section and the second ends a line section without records.
  expected += std::string(2, '\0');
  EXPECT_EQ(expected, written());

  DebugInfo info = headerOnly(header);
  info.files = {"prog.zlk", "inc/defs.inc", "prog.zlk"};
  info.symbols = {
      {"MINUS", 0xd0, -1}, {"SMALL", 0x15, 0x8000}, {"WIDE", 0xd0, 0x10000}, {"ZERO", 0x40, 0}};
  info.hasLineSection = true;
  EXPECT_EQ(info, decode());
  // Writing the record also changes the symbol itself: MINUS was defined with 0x50 and is found
  // with 0xd0 afterwards, while SMALL keeps its flags.
  EXPECT_EQ(0xd0, as.symbols.find("MINUS")->flags) << "the long-value bit stays in the table";
  EXPECT_EQ(0x15, as.symbols.find("SMALL")->flags);
}

// The records are gathered and written in pieces of about 64 KiB: a section several times
// that size reads back whole, every record across the joins intact.
TEST_F(DebugFileTest, LargeSymbolSectionReadsBackWhole) {
  // The 20000 records come to about 210000 bytes, more than three times the size of one piece, so
  // several joins fall inside the section.
  recordSourceFile(as, "prog.zlk");
  std::vector<DebugSymbol> expected;
  for (int i = 0; i < 20000; ++i) {
    char digits[8];
    // Five digits with leading zeros make name order equal to number order, so the expected list
    // can be filled in loop order. The buffer needs 6 of its 8 bytes.
    std::snprintf(digits, sizeof digits, "%05d", i);
    // Now and then a name of the longest length, and a value that takes four bytes.
    std::string name = "S";
    name += digits;
    // 'S', five digits and 249 letters make 255 characters, the most a length byte can hold.
    if (i % 997 == 0)
      name.append(249, 'n');
    const bool wide = i % 7 == 0;
    // The largest value is 20000 * 0x10000 + 1 = 1310720001 at i = 19999, which still fits in 32
    // signed bits. The other values stay below 20000 and take two bytes.
    const std::int32_t value = wide ? (i + 1) * 0x10000 + 1 : i;
    as.symbols.define(name, value, SymbolKind::Fixed, 0x50, 1);
    expected.push_back({name, static_cast<std::uint8_t>(wide ? 0xd0 : 0x50), value});
  }
  as.options.sourceName = "prog.zlk";
  reportSymbols(as);
  as.run.pass = 2;
  finishDebugFile(as);

  DebugInfo info = headerOnly(expectedHeader());
  info.files = {"prog.zlk"};
  info.symbols = expected;
  info.hasLineSection = true;
  EXPECT_EQ(info, decode());
}

TEST_F(DebugFileTest, NamesThatDoNotFitTheirLengthByte) {
  // The path has 309 characters. Only its last 255 are written, which keeps the end of the path
  // where the file's own name is.
  std::string longPath = std::string(300, 'd') + "/main.zlk";
  recordSourceFile(as, longPath);
  recordSourceFile(as, "b.inc");
  // The records are written one by one here without reportSymbols, so the test has to end both
  // lists itself.
  endDebugList(as);
  // An empty name would end the section early and a long one would overflow its length byte.
  as.symbols.define("", 5, SymbolKind::Fixed, 0x50, 1);
  as.symbols.define(std::string(256, 'L'), 6, SymbolKind::Fixed, 0x50, 1);
  as.symbols.define(std::string(255, 'M'), 7, SymbolKind::Fixed, 0x50, 1);
  // The empty name and the one of 256 characters must leave no bytes at all; only the
  // 255-character name appears in the decoded symbols.
  as.symbols.forEachInOrder([&](const Symbol& symbol) { recordSymbol(as, symbol); });
  endDebugList(as);
  recordLine(as, 0x100, 1, 2);
  finishDebugFile(as);

  DebugInfo info = headerOnly(expectedHeader());
  info.files = {longPath.substr(longPath.size() - 255), "b.inc"};
  info.symbols = {{std::string(255, 'M'), 0x50, 7}};
  info.hasLineSection = true;
  info.lines = {{1, 2, 0x100}};
  EXPECT_EQ(info, decode());
}

// The line section of a file with two source files and no symbols, for the given lines.
struct LineCase {
  const char* name;
  std::vector<DebugLine> recorded; // in the order recordLine sees them
  std::string section;             // the bytes expected after the symbol section
  std::vector<DebugLine> decoded;
};

// A record is a full one (file with bit 7 set, line and address in 2 bytes each) or a delta of two
// bytes (line step, address step). A delta needs the same file, a line step of 1 to 127 and an
// address step of at most 255. 0 is not usable as a line step because a 0 byte ends the section,
// so following code on the same line is merged into the record before it.
TEST(DebugLines, RecordFormsAndMerging) {
  const LineCase cases[] = {
      {"no code", {}, bytes({0x00}), {}},
      {"two lines 2 apart, 3 bytes apart",
       {{0, 10, 0x1000}, {0, 12, 0x1003}},
       bytes({0x80, 0x00, 0x0a, 0x10, 0x00, 0x02, 0x03, 0x00}),
       {{0, 10, 0x1000}, {0, 12, 0x1003}}},
      {"the first record starts at address 0",
       {{0, 1, 0x0000}, {0, 2, 0x0001}},
       bytes({0x80, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00}),
       {{0, 1, 0x0000}, {0, 2, 0x0001}}},
      {"jump back to an earlier line",
       {{0, 12, 0x1000}, {0, 10, 0x1003}},
       bytes({0x80, 0x00, 0x0c, 0x10, 0x00, 0x80, 0x00, 0x0a, 0x10, 0x03, 0x00}),
       {{0, 12, 0x1000}, {0, 10, 0x1003}}},
      {"change of file",
       {{0, 10, 0x1000}, {1, 11, 0x1003}},
       bytes({0x80, 0x00, 0x0a, 0x10, 0x00, 0x81, 0x00, 0x0b, 0x10, 0x03, 0x00}),
       {{0, 10, 0x1000}, {1, 11, 0x1003}}},
      {"line gaps of 127 and 128",
       {{0, 10, 0x1000}, {0, 137, 0x1001}, {0, 265, 0x1002}},
       bytes({0x80, 0x00, 0x0a, 0x10, 0x00, 0x7f, 0x01, 0x80, 0x01, 0x09, 0x10, 0x02, 0x00}),
       {{0, 10, 0x1000}, {0, 137, 0x1001}, {0, 265, 0x1002}}},
      {"address gaps of 255 and 256",
       {{0, 10, 0x1000}, {0, 11, 0x10ff}, {0, 12, 0x11ff}},
       bytes({0x80, 0x00, 0x0a, 0x10, 0x00, 0x01, 0xff, 0x80, 0x00, 0x0c, 0x11, 0xff, 0x00}),
       {{0, 10, 0x1000}, {0, 11, 0x10ff}, {0, 12, 0x11ff}}},
      {"a macro's three instructions on line 40 of file 1",
       {{1, 40, 0x2000}, {1, 40, 0x2001}, {1, 40, 0x2003}},
       bytes({0x81, 0x00, 0x28, 0x20, 0x00, 0x00}),
       {{1, 40, 0x2000}}},
      {"the first record for an address wins",
       {{0, 5, 0x3000}, {1, 9, 0x3000}},
       bytes({0x80, 0x00, 0x05, 0x30, 0x00, 0x00}),
       {{0, 5, 0x3000}}},
      {"records come out in address order",
       {{0, 20, 0x0200}, {0, 10, 0x0100}},
       bytes({0x80, 0x00, 0x0a, 0x01, 0x00, 0x80, 0x00, 0x14, 0x02, 0x00, 0x00}),
       {{0, 10, 0x0100}, {0, 20, 0x0200}}},
      // The allowed address step is reckoned modulo 65536, so near the top of memory it is
      // smaller; the record is then a full one, which is never wrong.
      {"address step near the top of memory",
       {{0, 10, 0xff80}, {0, 11, 0xffa0}},
       bytes({0x80, 0x00, 0x0a, 0xff, 0x80, 0x80, 0x00, 0x0b, 0xff, 0xa0, 0x00}),
       {{0, 10, 0xff80}, {0, 11, 0xffa0}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler as;
    as.run.debugFile = openDebugFile(as.host, "prog.dbg");
    writeProcessorTag(as);
    recordSourceFile(as, "a.zlk");
    recordSourceFile(as, "b.inc");
    // The first 0 byte ends the file names, the second an empty symbol section. The line section
    // can only start after both.
    endDebugList(as);
    endDebugList(as);
    std::size_t sectionStart = std::string(debugBytesSoFar(as)).size();
    for (const DebugLine& line : c.recorded)
      recordLine(as, line.address, line.fileNumber, line.line);
    // Records are held until this call, which sorts them by address and picks their form, so the
    // section does not exist before it.
    finishDebugFile(as);
    std::string data = std::string(debugBytesSoFar(as));
    EXPECT_EQ(c.section, data.substr(sectionStart));

    DebugInfo expected = headerOnly(expectedHeader());
    expected.files = {"a.zlk", "b.inc"};
    expected.hasLineSection = true;
    expected.lines = c.decoded;
    DebugInfo decoded;
    std::string error;
    EXPECT_TRUE(readDebugInfo(data, decoded, error)) << error;
    EXPECT_EQ(expected, decoded);
  }
}

// More records than one block of the table holds, in ascending and in descending address order,
// come out the same: once each (the first for an address wins), in address order.
TEST(DebugLines, ManyRecordsInEitherOrder) {
  // Each address has a line of its own, 3 * address + 1, so no two neighbours merge and the
  // decoded list has to hold exactly 10000 entries. The largest line, 29998, fits in 16 bits.
  constexpr std::uint16_t count = 10000;
  std::vector<DebugLine> expected;
  for (std::uint16_t address = 0; address < count; ++address)
    expected.push_back({0, static_cast<std::uint16_t>(3 * address + 1), address});
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    Assembler as;
    as.run.debugFile = openDebugFile(as.host, "prog.dbg");
    writeProcessorTag(as);
    recordSourceFile(as, "a.zlk");
    endDebugList(as);
    endDebugList(as);
    for (std::uint16_t i = 0; i < count; ++i) {
      // The descending run goes from 9999 down to 0, so each new record belongs in front of those
      // already held.
      auto address = static_cast<std::uint16_t>(descending ? count - 1 - i : i);
      recordLine(as, address, 0, 3u * address + 1);
    }
    recordLine(as, 5, 0, 40000);
    finishDebugFile(as);
    DebugInfo decoded;
    std::string error;
    ASSERT_TRUE(readDebugInfo(std::string(debugBytesSoFar(as)), decoded, error)) << error;
    EXPECT_EQ(expected, decoded.lines);
  }
}

// Line numbers are kept whole until they are written; the file holds their low 16 bits.
TEST(DebugLines, LinesAboveTheSixteenBitRange) {
  // The line comes first in these pairs and the address second, the reverse of the order
  // recordLine takes them in.
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> recorded; // line, address
    std::string section;
  };
  // The step is taken between whole line numbers: 65537 - 65535 = 2 is a plain delta, while 65537
  // after 1 is a step of 65536 and takes a long record, although the low 16 bits are equal. 32768
  // after 32767 is a step of 1, so the numbers are not treated as signed.
  const Case cases[] = {
      {"a delta across the 16-bit wrap",
       {{65535, 0x1000}, {65537, 0x1002}},
       bytes({0x80, 0xff, 0xff, 0x10, 0x00, 0x02, 0x02, 0x00})},
      {"same low 16 bits, different lines",
       {{1, 0x1000}, {65537, 0x1002}},
       bytes({0x80, 0x00, 0x01, 0x10, 0x00, 0xff, 0, 0, 0, 0, 0, 0x01, 0, 0x01, 0x10, 0x02, 0x00})},
      {"a line beyond the signed 16-bit range",
       {{32767, 0x1000}, {32768, 0x1001}},
       bytes({0x80, 0x7f, 0xff, 0x10, 0x00, 0x01, 0x01, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler as;
    as.run.debugFile = openDebugFile(as.host, "prog.dbg");
    // No tag, names or list ends are written in this test, so the line section starts right after
    // the header. Such a file cannot be decoded, and only the bytes are compared.
    std::size_t start = std::string(debugBytesSoFar(as)).size();
    for (auto [line, address] : c.recorded)
      recordLine(as, address, 0, line);
    finishDebugFile(as);
    EXPECT_EQ(c.section, std::string(debugBytesSoFar(as)).substr(start));
  }
}

// File numbers from 127 on and lines above 65535 take the long full record of the wide version,
// which the reader reads back; a file of the earlier version keeps reading 0xFF as file 127.
TEST_F(DebugFileTest, EveryFileAndLineNumberIsKept) {
  // 130 files make numbers up to 129 valid, two more than 7 bits can hold.
  for (int file = 0; file < 130; ++file)
    recordSourceFile(as, std::to_string(file) + ".inc");
  endDebugList(as);
  endDebugList(as);
  std::size_t start = written().size();
  recordLine(as, 0x0ffe, 0, 4);
  recordLine(as, 0x1000, 128, 5);
  recordLine(as, 0x1001, 127, 6);
  recordLine(as, 0x1002, 129, 70000);
  recordLine(as, 0x1004, 3, 8);
  finishDebugFile(as);
  // The start offset taken earlier still holds because the header keeps its length when the
  // version changes from 0.60 to 0.61.
  EXPECT_EQ(bytes({0x80, 0x00, 0x04, 0x0f, 0xfe,                                     //
                   0xff, 0, 0, 0, 0x80, 0, 0, 0, 0x05, 0x10, 0x00,                   //
                   0xff, 0, 0, 0, 0x7f, 0, 0, 0, 0x06, 0x10, 0x01,                   //
                   0xff, 0, 0, 0, 0x81, 0, 0x01, 0x11, 0x70, 0x10, 0x02,             //
                   0x83, 0x00, 0x08, 0x10, 0x04, 0x00}),
            written().substr(start));
  DebugInfo info = decode();
  EXPECT_EQ(61u, info.version);
  // The version is part of the summed bytes, so the checksum has to be renewed together with it.
  EXPECT_TRUE(info.checksumValid);
  const std::vector<DebugLine> lines = {
      {0, 4, 0x0ffe}, {128, 5, 0x1000}, {127, 6, 0x1001}, {129, 70000, 0x1002}, {3, 8, 0x1004}};
  EXPECT_EQ(lines, info.lines);

  // With 127 as the highest file number the short form is enough. The record begins with 0xFF, and
  // the reader takes that as file 127 only because the version is still 60.
  Assembler small;
  small.run.debugFile = openDebugFile(small.host, "prog.dbg");
  writeProcessorTag(small);
  for (int file = 0; file < 128; ++file)
    recordSourceFile(small, std::to_string(file) + ".inc");
  endDebugList(small);
  endDebugList(small);
  recordLine(small, 0x1000, 127, 6);
  finishDebugFile(small);
  DebugInfo earlier;
  std::string error;
  ASSERT_TRUE(readDebugInfo(debugBytesSoFar(small), earlier, error)) << error;
  EXPECT_EQ(60u, earlier.version) << "a table the short records hold keeps the earlier version";
  const std::vector<DebugLine> earlierLines = {{127, 6, 0x1000}};
  EXPECT_EQ(earlierLines, earlier.lines);
}

// A file whose pass 1 failed ends after its symbol section.
TEST_F(DebugFileTest, ReaderAcceptsAFileWithoutLineSection) {
  // finishDebugFile is not called, so not even the final 0 byte is there. hasLineSection must then
  // stay false, unlike for an empty section.
  recordSourceFile(as, "prog.zlk");
  endDebugList(as);
  endDebugList(as);
  DebugInfo info = headerOnly(expectedHeader());
  info.files = {"prog.zlk"};
  EXPECT_EQ(info, decode());
}

TEST_F(DebugFileTest, ReaderReportsDamagedAndTruncatedFiles) {
  recordSourceFile(as, "prog.zlk");
  endDebugList(as);
  // The flags already carry bit 7, so the value is written in 4 bytes and the prefixes below also
  // cut through a long value.
  as.symbols.define("WIDE", 0x12345, SymbolKind::Fixed, 0xd0, 1);
  as.symbols.define("SMALL", 2, SymbolKind::Fixed, 0x50, 1);
  as.symbols.forEachInOrder([&](const Symbol& symbol) { recordSymbol(as, symbol); });
  endDebugList(as);
  // 128 bytes of header and tag, 10 for the file names, 9 for SMALL, 10 for WIDE and one 0 byte
  // make 158.
  std::size_t symbolsEnd = written().size();
  recordLine(as, 0x1000, 0, 1);
  recordLine(as, 0x1002, 0, 2);
  finishDebugFile(as);
  const std::string good = written();

  // Every prefix is refused with a reason, except the one that ends after the symbol section.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    DebugInfo info;
    std::string error;
    bool read = readDebugInfo(std::string_view(good).substr(0, length), info, error);
    EXPECT_EQ(length == symbolsEnd, read);
    EXPECT_EQ(read, error.empty());
  }

  struct Damage {
    const char* name;
    std::size_t offset;
    char byte;
    const char* error;
  };
  std::size_t lines = symbolsEnd;
  // Lowering the first length character from '1' to '0' makes the length 60, so the reader looks
  // for 0x1A in the middle of the description. Offset 118 is the 0x1A itself and 69 the first
  // digit of the version. For the delta case the reader also takes the next byte as the address
  // step before it finds that there is no earlier record.
  const Damage damages[] = {
      {"magic", 0, 'X', "not a debug information file: it does not begin with INFO"},
      {"length character", 5, 0x2f, "the header length characters are malformed"},
      {"length cut short", 4, 0x30, "the header text does not end with 0x1A 0x00"},
      {"backspace", 9, ' ', "the header length is not followed by six backspaces"},
      {"end of text", 118, 'x', "the header text does not end with 0x1A 0x00"},
      {"version", 69, 'x', "the header's format version is malformed"},
      {"file number", lines, static_cast<char>(0x85),
       "the line record at offset 158 names file 5 of 1"},
      {"delta first", lines, 0x05, "the delta record at offset 158 has no record before it"},
  };
  // The expected texts above contain this offset, so a change in the layout should stop the test
  // here first.
  ASSERT_EQ(158u, lines);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string data = good;
    data[d.offset] = d.byte;
    DebugInfo info;
    std::string error;
    EXPECT_FALSE(readDebugInfo(data, info, error));
    EXPECT_EQ(d.error, error);
  }

  DebugInfo info;
  std::string error;
  // The line section is 5 bytes of full record, 2 of delta and the final 0, so the added byte is
  // at 158 + 8 = 166.
  EXPECT_FALSE(readDebugInfo(good + "x", info, error));
  EXPECT_EQ("junk after the end of the line section at offset 166", error);

  // '0' and '5' are valid length characters, but 5 is less than the 18 bytes a header has without
  // any text.
  std::string tiny = good;
  tiny[4] = '0';
  tiny[5] = '5';
  EXPECT_FALSE(readDebugInfo(tiny, info, error));
  EXPECT_EQ("the header length 5 is too small", error);

  // Offset 20 lies in the description. The header keeps its form, so the file is still read and
  // the mismatch appears only in checksumValid.
  std::string wrongSum = good;
  wrongSum[20] = 'X';
  ASSERT_TRUE(readDebugInfo(wrongSum, info, error)) << error;
  EXPECT_FALSE(info.checksumValid);

  // No byte value anywhere makes the reader fail other than with a reason.
  for (std::size_t offset = 0; offset < good.size(); ++offset) {
    for (int value : {0x00, 0x01, 0x30, 0x7f, 0x80, 0xff}) {
      std::string data = good;
      data[offset] = static_cast<char>(value);
      // Some of these changes give a file that still reads, so the test does not demand failure;
      // it demands that an error text is present exactly when the read fails.
      bool read = readDebugInfo(data, info, error);
      EXPECT_EQ(read, error.empty()) << offset << " " << value;
    }
  }
}

// Whole assemblies; they need the statement processor, which records the lines.
TEST(DebugFileRun, SourceWithCodeInTwoFiles) {
  test::Result r = test::assemble(" ldaa #1\n include \"defs.inc\"\n nop\n", {"-g", "-q"},
                                  "prog.zlk", {{"defs.inc", "VALUE equ $1234\n ldab #2\n"}});
  ASSERT_EQ(0, r.exitCode) << r.console;
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  EXPECT_EQ((std::vector<std::string>{"prog.zlk", "defs.inc"}), info.files);
  EXPECT_EQ((std::vector<DebugLine>{{0, 1, 0x0000}, {1, 2, 0x0002}, {0, 3, 0x0004}}), info.lines);
  EXPECT_NE(info.symbols.end(), std::find(info.symbols.begin(), info.symbols.end(),
                                          DebugSymbol{"VALUE", 0x50, 0x1234}));
}

// The db bytes in the data segment give no line records, yet both passes complete, so the section
// is present with nothing in it.
TEST(DebugFileRun, CodeOnlyInTheDataSegmentLeavesTheLineSectionEmpty) {
  test::Result r = test::assemble(" data\n db 1,2,3,4\n", {"-g", "-q"});
  ASSERT_EQ(0, r.exitCode) << r.console;
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  EXPECT_TRUE(info.hasLineSection);
  EXPECT_TRUE(info.lines.empty());
}

// The undefined name ends the run with exit code 3 before pass 2, and the file must still be one
// the reader accepts.
TEST(DebugFileRun, FailedPassOneEndsAfterTheSymbolSection) {
  test::Result r = test::assemble(" ldaa nowhere\n", {"-g", "-q"});
  EXPECT_EQ(3, r.exitCode);
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  EXPECT_FALSE(info.hasLineSection);
}

// A run stopped before the symbol section is whole (too many errors, no memory) keeps the debug
// file of the run before; one that stops later leaves a file that reads.
TEST(DebugFileRun, ARunStoppedEarlyLeavesTheEarlierFile) {
  // This text does not begin with INFO, so the reader would refuse it. A case that expects a
  // readable file therefore also shows that the old contents were replaced.
  const std::string earlier = "the earlier debug file";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    bool keepsEarlier;
  };
  const Case cases[] = {
      {"too many errors in pass 1", " foo\n foo\n foo\n", {"--max-errors=2"}, true},
      {"undefined names past the limit", " ldaa a\n ldaa b\n ldaa c\n", {"--max-errors=2"}, true},
      {"errors in pass 1", " foo\n", {}, false},
      {"too many errors in pass 2", " bra far\n bra far\n ds 300\nfar nop\n", {"--max-errors=1"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source name goes last, after the options of the case.
    std::vector<std::string> arguments = {"-g", "-q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("prog.zlk");
    test::Result r = test::runInMemory(arguments, {{"prog.zlk", c.source}, {"prog.dbg", earlier}});
    EXPECT_NE(0, r.exitCode);
    // Nothing is decoded here: the old contents must come back byte for byte.
    if (c.keepsEarlier) {
      EXPECT_EQ(earlier, r.file("prog.dbg"));
      continue;
    }
    DebugInfo info;
    std::string error;
    EXPECT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
  }
}

} // namespace
} // namespace zelk
