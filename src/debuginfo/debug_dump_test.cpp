/*
 * Checks how a decoded debug file is printed as text, JSON, a symbol table and NoICE commands, and
 * how the command line reports bad arguments and damaged files. A small sample file is built in
 * memory, mostly byte by byte, so that the expected output can be traced to single bytes. The
 * formatting tests decode it with readDebugInfo and compare what the printing functions return,
 * mostly as whole strings. The command tests run runDebugDump on a MemoryHost and look at its exit
 * code, output and error text. Several tests rely on the sample's exact layout, so a change to it
 * must be carried into their offsets and expected strings.
 */
#include "debuginfo/debug_dump.h"

#include "core/run_state.h"
#include "debuginfo/debug_file.h"
#include "host/memory_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// Takes ints so that values above 0x7F can be listed without a narrowing error. Appending one char
// at a time keeps zero bytes, which a plain string literal would end at.
std::string bytes(std::initializer_list<int> list) {
  std::string text;
  for (int b : list)
    text += static_cast<char>(b);
  return text;
}

// A symbol record: the name's length and bytes, then the flags and the value's bytes.
std::string symbol(const std::string& name, std::initializer_list<int> flagsAndValue) {
  // The length is cast to char so that it is joined as one raw byte, not as digits. One byte holds
  // at most 255, so names must stay within that.
  return static_cast<char>(name.size()) + name + bytes(flagsAndValue);
}

// A 6801 file of two source files, five symbols and three line records. The header is the
// assembler's own (124 bytes); the rest is written out byte by byte.
std::string sampleFile() {
  // Version 60 prints as 0.60. The flags are given as 0 but are stored as 1, because
  // debugFileHeader sets bit 0 itself; the expected outputs show 1.
  std::string file = debugFileHeader(debugDescription, 60, 0, copyrightText);
  // The processor tag 0x4d01a901, high byte first, directly after the header.
  file += bytes({0x4d, 0x01, 0xa9, 0x01});
  // Each file name follows its length byte, 8 and 9 here. The zero that ends the list is appended
  // as a separate char, since appending a literal would stop before it.
  file += "\x08prog.zlk\x09lib/a.inc";
  file += '\0';
  // Flags bit 7 selects a value of four bytes instead of two. In 0xd0 it is set, bits 4-6 give 5
  // (constant) and bits 0-2 give 0 (none).
  file += symbol("big", {0xd0, 0x00, 0x01, 0x23, 0x45}); // constant, 4-byte value
  file += symbol("loop", {0x05, 0xf8, 0x10});            // code label
  file += symbol("neg", {0xd0, 0xff, 0xff, 0xff, 0xff}); // -1 needs 4 bytes
  file += symbol("s.len", {0x43, 0x00, 0x10});           // counted structure member
  file += symbol("odd", {0x37, 0x00, 0x01});             // bss, size class 7
  file += '\0';
  file += bytes({0x80, 0x00, 0x0c, 0xf8, 0x00}); // prog.zlk:12 at f800
  file += bytes({0x02, 0x03});                   // 14 at f803
  // The change of file needs a full record again, as a delta cannot express it.
  file += bytes({0x81, 0x00, 0x02, 0xf8, 0x10}); // lib/a.inc:2 at f810
  file += '\0';
  return file;
}

// The checksum is the last two bytes of the header, so these offsets hold only while the header is
// 124 bytes long. The casts keep a byte above 0x7F from being sign-extended and printed with
// leading f digits.
std::string checksumOf(const std::string& file) {
  return formatText("%02x%02x", static_cast<std::uint8_t>(file[122]),
                    static_cast<std::uint8_t>(file[123]));
}

TEST(DebugDump, FlagNames) {
  struct Case {
    std::uint8_t flags;
    const char* size;
    const char* section;
  };
  // The two names are looked up independently: 0xf5 has size class 5 (code) but section 7, which
  // has no name. 0xd0 shows that bit 7 does not disturb the section.
  const Case cases[] = {
      {0x00, "none", "code"},     {0x11, "byte", "data"},   {0x22, "word", "bss"},
      {0x43, "block", "struct"},  {0x44, "long", "struct"}, {0x05, "code", "code"},
      {0xd0, "none", "constant"}, {0x36, nullptr, nullptr}, {0x67, nullptr, nullptr},
      {0xf5, "code", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    // EXPECT_STREQ accepts two null pointers as equal and a null against a string as different, so
    // the nullptr cases need no branch of their own.
    EXPECT_STREQ(c.size, debugSizeName(c.flags));
    EXPECT_STREQ(c.section, debugSectionName(c.flags));
  }
  EXPECT_STREQ("6800/6802", debugProcessorName(0x4d01a900));
  EXPECT_STREQ("6801/6803", debugProcessorName(0x4d01a901));
  EXPECT_STREQ("6301/6303", debugProcessorName(0x4d01a902));
  EXPECT_EQ(nullptr, debugProcessorName(0x4d01a903));
}

TEST(DebugDump, JsonStrings) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The choice between UTF-8 and ISO 8859-1 is made for the whole text, not for each character. In
  // the text e9 't' c3 a9 the first byte is invalid, so the pair c3 a9, valid by itself, is also
  // written as two code points. The control characters are given with an explicit length because
  // they begin with a zero byte.
  const Case cases[] = {
      {"", "\"\""},
      {"prog.zlk", "\"prog.zlk\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      // Valid UTF-8 stays as it is, up to four bytes a character.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // A name from a DOS code page is not UTF-8: each high byte becomes its own code point.
      {"caf\x82.asm", "\"caf\\u0082.asm\""},
      {"\xe9t\xc3\xa9", "\"\\u00e9t\\u00c3\\u00a9\""},
      // Overlong forms, surrogates, code points above U+10FFFF and cut sequences are not UTF-8.
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"\xe2\x82", "\"\\u00e2\\u0082\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.json, jsonString(c.text));
  }
}

TEST(DebugDump, TextShowsEverySection) {
  std::string file = sampleFile();
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(file, info, error)) << error;
  // Symbols stay in file order here, unlike in the symbol table. A two-byte value is shown
  // unsigned (f810 is 63504), while the four-byte ffffffff is shown as -1. Size class 7 and
  // section 3 have no name, so their numbers are printed and push the last column to the right.
  std::string expected =
      "Header:    124 bytes, format 0.60, flags 0001, checksum " + checksumOf(file) +
      " (correct)\n"
      "           This is a Morvalden source-level debug information file\n"
      "           Copyright (c) 2026, the ZELK developers.\n"
      "Processor: 6801/6803 (tag 4d01a901)\n"
      "\n"
      "Files:\n"
      "     0  prog.zlk\n"
      "     1  lib/a.inc\n"
      "\n"
      "Symbols:\n"
      "  Name                 Value         Decimal  Flags  Size   Section   Long\n"
      "  big                  $00012345       74565  d0     none   constant  yes\n"
      "  loop                 $f810           63504  05     code   code      no\n"
      "  neg                  $ffffffff          -1  d0     none   constant  yes\n"
      "  s.len                $0010              16  43     block  struct    no\n"
      "  odd                  $0001               1  37     class 7  section 3  no\n"
      "\n"
      "Lines:\n"
      "  prog.zlk:12 -> $f800\n"
      "  prog.zlk:14 -> $f803\n"
      "  lib/a.inc:2 -> $f810\n";
  EXPECT_EQ(expected, debugInfoText(info));
}

TEST(DebugDump, JsonShowsEverySection) {
  std::string file = sampleFile();
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(file, info, error)) << error;
  // JSON carries numbers in decimal: the tag 0x4d01a901 is 1291954433 and the flags 0xd0 are 208.
  // Where the text form prints "class 7", a size or section without a name is null here. Lines
  // refer to files by their index in the list, counted from 0.
  std::string expected =
      "{\n"
      "  \"header\": {\"length\": 124, \"version\": \"0.60\", \"flags\": 1, \"checksum\": " +
      std::to_string(info.checksum) +
      ", \"description\": \"This is a Morvalden source-level debug information file\", "
      "\"copyright\": \"Copyright (c) 2026, the ZELK developers.\"},\n"
      "  \"processor\": {\"tag\": 1291954433, \"name\": \"6801/6803\"},\n"
      "  \"files\": [\n"
      "    \"prog.zlk\",\n"
      "    \"lib/a.inc\"\n"
      "  ],\n"
      "  \"symbols\": [\n"
      "    {\"name\": \"big\", \"value\": 74565, \"flags\": 208, \"size\": \"none\", "
      "\"section\": \"constant\", \"long\": true},\n"
      "    {\"name\": \"loop\", \"value\": 63504, \"flags\": 5, \"size\": \"code\", "
      "\"section\": \"code\", \"long\": false},\n"
      "    {\"name\": \"neg\", \"value\": -1, \"flags\": 208, \"size\": \"none\", "
      "\"section\": \"constant\", \"long\": true},\n"
      "    {\"name\": \"s.len\", \"value\": 16, \"flags\": 67, \"size\": \"block\", "
      "\"section\": \"struct\", \"long\": false},\n"
      "    {\"name\": \"odd\", \"value\": 1, \"flags\": 55, \"size\": null, "
      "\"section\": null, \"long\": false}\n"
      "  ],\n"
      "  \"lineSection\": true,\n"
      "  \"lines\": [\n"
      "    {\"file\": 0, \"line\": 12, \"address\": 63488},\n"
      "    {\"file\": 0, \"line\": 14, \"address\": 63491},\n"
      "    {\"file\": 1, \"line\": 2, \"address\": 63504}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(expected, debugInfoJson(info));
}

// Ordered by value as an unsigned number, then by name; a value stored in four bytes keeps its
// eight digits.
TEST(DebugDump, SymbolsForMonitorsAndNoice) {
  std::string file = sampleFile();
  // A second name at loop's value, after loop in the file.
  file.insert(file.find("\x03neg"), symbol("cold", {0x05, 0xf8, 0x10}));
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(file, info, error)) << error;
  // cold comes before loop although it follows it in the file, because equal values are ordered by
  // name. neg is last, since ffffffff is compared as unsigned and not as -1.
  EXPECT_EQ("odd 0001\n"
            "s.len 0010\n"
            "cold f810\n"
            "loop f810\n"
            "big 00012345\n"
            "neg ffffffff\n",
            debugSymbolTable(info));
  // The source in the comment line is the first file of the list; the debug file's name is the
  // argument passed in.
  EXPECT_EQ("; NoICE symbols of prog.zlk, from prog.dbg\n"
            "DEF odd 0x0001\n"
            "DEF s.len 0x0010\n"
            "DEF cold 0xF810\n"
            "DEF loop 0xF810\n"
            "DEF big 0x00012345\n"
            "DEF neg 0xFFFFFFFF\n",
            debugNoiceCommands(info, "prog.dbg"));
}

TEST(DebugDump, FileThatStopsAfterPassOne) {
  // A run whose pass 1 failed writes no line section: the file ends after the symbols.
  std::string file = debugFileHeader(debugDescription, 60, 0, copyrightText);
  // After the tag, one zero ends an empty file list and the next an empty symbol list. A third
  // zero would be an empty line section.
  file += bytes({0x4d, 0x01, 0xa9, 0x00, 0x00, 0x00});
  DebugInfo info;
  std::string error;
  ASSERT_TRUE(readDebugInfo(file, info, error)) << error;
  std::string text = debugInfoText(info);
  EXPECT_THAT(text, HasSubstr("Processor: 6800/6802 (tag 4d01a900)\n\nFiles:\n\nSymbols:\n\n"
                              "Lines:\n  none: the file ends after the symbols (pass 1 of its "
                              "assembly had errors)\n"));
  std::string json = debugInfoJson(info);
  // An empty array alone could not tell an absent line section from one without records;
  // lineSection being false does.
  EXPECT_THAT(json, HasSubstr("  \"files\": [],\n  \"symbols\": [],\n  \"lineSection\": false,\n"
                              "  \"lines\": []\n}\n"));
}

struct DumpRun {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Each call has its own host, so output and files do not carry over from one run to the next.
DumpRun dump(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& files = {}) {
  MemoryHost host;
  host.files = files;
  DumpRun run;
  run.exitCode = runDebugDump(host, arguments);
  run.out = host.out;
  run.err = host.err;
  return run;
}

TEST(DebugDump, CommandLine) {
  const std::string usage = "Usage: zelk-dbg [--json | --symbols | --noice] file.dbg\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  // No files are given to these runs, yet the cases naming a.dbg expect code 1 and not 2: faults
  // in the arguments are reported before a file is opened. The usage text follows such faults but
  // not a file that can't be opened.
  const Case cases[] = {
      {{}, 1, "zelk-dbg: no debug information file given.\n" + usage},
      {{"--jsn", "a.dbg"}, 1, "zelk-dbg: unknown option --jsn.\n" + usage},
      {{"-x"}, 1, "zelk-dbg: unknown option -x.\n" + usage},
      {{"a.dbg", "b.dbg"}, 1, "zelk-dbg: only one file can be given, not also b.dbg.\n" + usage},
      {{"--json"}, 1, "zelk-dbg: no debug information file given.\n" + usage},
      {{"--symbols", "--noice", "a.dbg"},
       1,
       "zelk-dbg: --noice cannot be combined with another form.\n" + usage},
      {{"none.dbg"}, 2, "zelk-dbg: can't open none.dbg.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    DumpRun run = dump(c.arguments);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ("", run.out);
  }

  DumpRun help = dump({"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_THAT(help.out, ::testing::StartsWith(usage));
  EXPECT_EQ("", help.err);

  // The options may come before or after the name; the name is found without regard to case.
  std::map<std::string, std::string> files = {{"prog.dbg", sampleFile()}};
  DumpRun json = dump({"PROG.DBG", "--json"}, files);
  EXPECT_EQ(0, json.exitCode);
  EXPECT_THAT(json.out, ::testing::StartsWith("{\n  \"header\": {\"length\": 124,"));
  DumpRun symbols = dump({"--symbols", "prog.dbg"}, files);
  EXPECT_EQ(0, symbols.exitCode);
  EXPECT_THAT(symbols.out, ::testing::StartsWith("odd 0001\n"));
  // Repeating the same form is accepted; only two different forms conflict.
  DumpRun noice = dump({"prog.dbg", "--noice", "--noice"}, files);
  EXPECT_EQ(0, noice.exitCode);
  EXPECT_THAT(noice.out, ::testing::StartsWith("; NoICE symbols of prog.zlk, from prog.dbg\n"));
  DumpRun text = dump({"prog.dbg"}, files);
  EXPECT_EQ(0, text.exitCode);
  EXPECT_THAT(text.out, ::testing::StartsWith("Header:    124 bytes"));
}

TEST(DebugDump, EveryTruncationIsReported) {
  std::string file = sampleFile();
  // Cutting the file anywhere before its last byte leaves it incomplete; the one cut that
  // yields a valid file is right after the symbols (a run that stopped after pass 1).
  std::size_t afterSymbols = file.size() - 13;
  // Starts with an empty file, which must be reported as damaged and not as one that can't be
  // opened, and stops one byte short of the whole file.
  for (std::size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    DumpRun run = dump({"prog.dbg"}, {{"prog.dbg", file.substr(0, size)}});
    if (size == afterSymbols) {
      EXPECT_EQ(0, run.exitCode);
      continue;
    }
    EXPECT_EQ(2, run.exitCode);
    EXPECT_THAT(run.err, ::testing::StartsWith("zelk-dbg: prog.dbg is damaged or truncated: "));
    // Nothing may be printed from the part that could still be decoded, so a tool reading the
    // output never gets half a result.
    EXPECT_EQ("", run.out);
  }
}

TEST(DebugDump, DamageIsReported) {
  std::string file = sampleFile();
  std::string stored = checksumOf(file);

  std::string text = file;
  // The description starts at offset 12, so offset 20 is the "a" of "This is a", which becomes
  // "A". The layout stays readable and the stored checksum is untouched, so only the comparison of
  // checksums can find the change.
  text[20] ^= 0x20; // one letter of the description changes case
  DumpRun changed = dump({"prog.dbg"}, {{"prog.dbg", text}});
  EXPECT_EQ(2, changed.exitCode);
  EXPECT_THAT(changed.err, HasSubstr("zelk-dbg: prog.dbg is damaged: its header checksum is " +
                                     stored + ", but the header's bytes give "));
  EXPECT_EQ("", changed.out);

  struct Case {
    const char* what;
    std::string data;
    const char* fault;
  };
  // The last two cases replace the sample's 13-byte line section. Byte 0x82 names file 2, but the
  // two files are numbered 0 and 1; the rest of that record and the closing zero are well formed,
  // so the file number is the one fault.
  const Case cases[] = {
      {"not a debug file", "S1051000860163\n", "it does not begin with INFO"},
      {"bytes after the end", file + "x", "junk after the end"},
      {"a delta record first", file.substr(0, file.size() - 13) + bytes({0x01, 0x02, 0x00}),
       "has no record before it"},
      {"a file number beyond the list",
       file.substr(0, file.size() - 13) + bytes({0x82, 0x00, 0x01, 0x00, 0x00, 0x00}),
       "names file 2 of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DumpRun run = dump({"x.dbg"}, {{"x.dbg", c.data}});
    EXPECT_EQ(2, run.exitCode);
    EXPECT_THAT(run.err, ::testing::StartsWith("zelk-dbg: x.dbg is damaged or truncated: "));
    EXPECT_THAT(run.err, HasSubstr(c.fault));
    EXPECT_EQ("", run.out);
  }
}

} // namespace
} // namespace zelk
