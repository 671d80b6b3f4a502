// The programs in examples/ assemble without errors with the real zelk, their listings and
// S-records stay those kept in examples/expected/, and their debug files read back through
// the real zelk-dbg as text and as JSON; the real zelk-sim runs them.

#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

const std::string examplesDir = std::string(ZELK_SOURCE_DIR) + "/examples";

// Every golden listing is made with the options of a full listing for a wide printer.
const std::vector<std::string> listingOptions = {"-q", "-l", "-c", "-t", "-u", "-w", "-s"};

struct Example {
  const char* name;
  std::vector<std::string> options; ///< besides the listing options
};

// The test of the ACIA address picks monitor by its index, 1, so a new entry must not go in front
// of it.
const Example examples[] = {
    {"hello", {}},
    {"monitor", {}},
    {"tick6801", {"-x"}},
    {"echo", {"-Ilib", "-m"}},
};

using test::readFile;

// A copy of the examples (sources and library) to assemble in, so that the source tree
// receives no output files.
void copyExamples(const test::TempDir& dir) {
  // The kept results are left out because the tests read them from examplesDir. The copy is
  // recursive so that the lib directory, which echo needs for its include, comes along.
  for (const auto& entry : std::filesystem::directory_iterator(examplesDir))
    if (entry.path().filename() != "expected")
      std::filesystem::copy(entry.path(), dir / entry.path().filename().string(),
                            std::filesystem::copy_options::recursive);
}

test::Process assembleExample(const test::TempDir& dir, const Example& example,
                              std::vector<std::string> more = {}) {
  // The order is listing options, the example's own options, the caller's extra ones and the
  // source name last.
  std::vector<std::string> arguments = listingOptions;
  arguments.insert(arguments.end(), example.options.begin(), example.options.end());
  arguments.insert(arguments.end(), more.begin(), more.end());
  arguments.push_back(std::string(example.name) + ".zlk");
  return test::runZelk(arguments, dir.path());
}

TEST(Examples, ListingsAndSRecordsAreTheKeptOnes) {
  test::TempDir dir;
  copyExamples(dir);
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    test::Process run = assembleExample(dir, example);
    // These are EXPECTs, so a run that fails still goes on to show how its listing and S-records
    // differ.
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    std::string expected = examplesDir + "/expected/" + example.name;
    EXPECT_EQ(readFile(expected + ".lst"), dir.read(std::string(example.name) + ".lst"));
    EXPECT_EQ(readFile(expected + ".s19"), dir.read(std::string(example.name) + ".s19"));
  }
}

TEST(Examples, MonitorTakesTheAciaAddressFromTheCommandLine) {
  test::TempDir dir;
  copyExamples(dir);
  test::Process run = assembleExample(dir, examples[1], {"-DACIA_BASE=0x9000"});
  EXPECT_EQ(0, run.exitCode);
  // $9000 is 36864, and aciadat must follow at one above it. In the S-record, 23 is the byte count
  // and f800 the load address; after the six bytes up to the mask, 27 f9 at f805 branches back
  // seven from f807 to f800, and b6 90 01 then reads aciadat.
  std::string listing = dir.read("monitor.lst");
  EXPECT_THAT(listing, HasSubstr("                acia : $9000          36864\n"));
  EXPECT_THAT(listing, HasSubstr("             aciadat : $9001          36865\n"));
  // getc begins with ldaa acia: b6 90 00.
  EXPECT_THAT(dir.read("monitor.s19"), ::testing::StartsWith("S123F800B69000850127F9B69001"));
}

TEST(Examples, IncludePathFromTheEnvironment) {
  test::TempDir dir;
  copyExamples(dir);
  test::Process run = test::runZelk({"-q", "-s", "echo.zlk"}, dir.path(), {"INCLUDE=lib"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(readFile(examplesDir + "/expected/echo.s19"), dir.read("echo.s19"));

  // The same command in the same directory, where lib still exists, must fail without the INCLUDE
  // entry. This shows that the run above found its file through the environment.
  test::Process without = test::runZelk({"-q", "-s", "echo.zlk"}, dir.path());
  EXPECT_EQ(3, without.exitCode);
  EXPECT_THAT(without.out, HasSubstr("\"echo.zlk\",10 : File not found.\n"));
}

test::Process dumpDebugFile(const test::TempDir& dir, std::vector<std::string> arguments) {
  // The arguments are taken by value, so putting the program in front does not change the caller's
  // list.
  arguments.insert(arguments.begin(), ZELK_DBG_BINARY);
  return test::runProgram(arguments, dir.path());
}

TEST(Examples, DebugFileOfHello) {
  test::TempDir dir;
  copyExamples(dir);
  ASSERT_EQ(0, test::runZelk({"-q", "-g", "-s", "hello.zlk"}, dir.path()).exitCode);
  test::Process run = dumpDebugFile(dir, {"hello.dbg"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("", run.err);

  // The header's checksum, worked out over its first 122 bytes: rotate left, then add.
  std::string file = dir.read("hello.dbg");
  // The cast to 16 bits comes after the addition and drops the bit shifted out at the top as well
  // as any carry: 0x8001 rotates to 0x0003, and adding 0x05 gives 0x0008. Each byte is made
  // unsigned first, or one of 0x80 and above could be added as a negative number.
  std::uint16_t checksum = 0;
  for (std::size_t at = 0; at < 122; ++at)
    checksum = static_cast<std::uint16_t>(((checksum << 1) | (checksum >> 15)) +
                                          static_cast<std::uint8_t>(file[at]));
  char header[100];
  std::snprintf(header, sizeof header,
                "Header:    124 bytes, format 0.60, flags 0001, checksum %04x (correct)\n",
                checksum);
  // Lines 8 to 22 hold the code, 24 and 25 the message, 28 the reset vector.
  std::string expected =
      std::string(header) +
      "           This is a Morvalden source-level debug information file\n"
      "           Copyright (c) 2026, the ZELK developers.\n"
      "Processor: 6800/6802 (tag 4d01a900)\n"
      "\n"
      "Files:\n"
      "     0  hello.zlk\n"
      "\n"
      "Symbols:\n"
      "  Name                 Value         Decimal  Flags  Size   Section   Long\n"
      "  acia                 $8000           32768  50     none   constant  no\n"
      "  aciadat              $8001           32769  50     none   constant  no\n"
      "  done                 $e021           57377  05     code   code      no\n"
      "  message              $e023           57379  01     byte   code      no\n"
      "  next                 $e010           57360  05     code   code      no\n"
      "  start                $e000           57344  05     code   code      no\n"
      "  wait                 $e014           57364  05     code   code      no\n"
      "  __6800__             $0001               1  50     none   constant  no\n"
      "  __6802__             $0001               1  50     none   constant  no\n"
      "\n"
      "Lines:\n"
      "  hello.zlk:8 -> $e000\n"
      "  hello.zlk:9 -> $e003\n"
      "  hello.zlk:10 -> $e005\n"
      "  hello.zlk:11 -> $e008\n"
      "  hello.zlk:12 -> $e00a\n"
      "  hello.zlk:13 -> $e00d\n"
      "  hello.zlk:14 -> $e010\n"
      "  hello.zlk:15 -> $e012\n"
      "  hello.zlk:16 -> $e014\n"
      "  hello.zlk:17 -> $e017\n"
      "  hello.zlk:18 -> $e019\n"
      "  hello.zlk:19 -> $e01b\n"
      "  hello.zlk:20 -> $e01e\n"
      "  hello.zlk:21 -> $e01f\n"
      "  hello.zlk:22 -> $e021\n"
      "  hello.zlk:24 -> $e023\n"
      "  hello.zlk:25 -> $e030\n"
      "  hello.zlk:28 -> $fffe\n";
  // The whole dump is compared, so a change to hello.zlk that moves a line, an address or a symbol
  // needs the text above brought up to date.
  EXPECT_EQ(expected, run.out);
}

// A JSON value, parsed just far enough to check what zelk-dbg writes.
struct Json {
  // The kind tells which of the other fields carry the value; the rest keep their defaults.
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;       ///< of an array, or the values of an object's members
  std::vector<std::string> keys; ///< the names of an object's members

  /// The value of an object's member; null when there is none.
  Json operator[](const std::string& key) const {
    // A repeated name yields its first value. The result is a copy, so a caller that loops over
    // its items must keep it in a variable first.
    for (std::size_t at = 0; at < keys.size(); ++at)
      if (keys[at] == key)
        return items[at];
    // A missing member reads as 0, false or empty text, so a chained lookup such as
    // json["stop"]["reason"] goes through and the expectation on it fails instead.
    return Json();
  }
};

// A strict reader of the JSON grammar (integers only, as zelk-dbg writes no fractions);
// fails on anything else, trailing text included.
class JsonParser {
public:
  explicit JsonParser(const std::string& text) : text_(text) {}

  // The Json passed in must be fresh, because items and keys are appended and null sets nothing.
  // After a failure it holds whatever was read so far.
  bool parse(Json& out) {
    if (!value(out))
      return false;
    space();
    // One value and the blanks after it must use up the text, which is what refuses "{} x".
    return at_ == text_.size();
  }

private:
  void space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr)
      ++at_;
  }

  // Moves on only after a full match, so the caller can try the next word at the same place. A
  // text that ends early, such as "nul", compares as different.
  bool literal(const char* word) {
    std::size_t length = std::strlen(word);
    if (text_.compare(at_, length, word) != 0)
      return false;
    at_ += length;
    return true;
  }

  // Chooses the reader by the first character that is not blank. The object, array and string
  // readers expect to start on their opening character and step over it themselves.
  bool value(Json& out) {
    space();
    if (at_ >= text_.size())
      return false;
    char c = text_[at_];
    if (c == '{')
      return object(out);
    if (c == '[')
      return array(out);
    if (c == '"') {
      out.kind = Json::Kind::String;
      return string(out.text);
    }
    if (literal("true") || literal("false")) {
      out.kind = Json::Kind::Bool;
      // The position is now just past the word, so the two letters before it tell the cases apart:
      // "ue" ends true and "se" ends false.
      out.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    if (literal("null"))
      return true;
    // Whatever is left must be a number, so a stray character such as the ']' in "[1,]" fails
    // there for want of a digit.
    return number(out);
  }

  bool number(Json& out) {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-')
      ++at_;
    if (at_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[at_])))
      return false;
    // JSON allows no leading zeros: "0" and "-0" pass, "01" does not.
    if (text_[at_] == '0' && at_ + 1 < text_.size() &&
        std::isdigit(static_cast<unsigned char>(text_[at_ + 1])))
      return false;
    // Reading stops at the first character that is not a digit. For "1.5" the point stays unread,
    // and the caller fails because it expects a separator or the end.
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
      ++at_;
    out.kind = Json::Kind::Number;
    out.number = std::stoll(text_.substr(start, at_ - start));
    return true;
  }

  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  bool string(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      // Kept unsigned so that the bytes of UTF-8 text, 0x80 and above, do not count as negative
      // and fall under the control character test below.
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"')
        return true;
      // Control characters must be escaped in JSON, so a raw tab inside quotes fails.
      if (c < 0x20)
        return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size())
        return false;
      char escape = text_[at_++];
      const char* simple = std::strchr("\"\\/bfnrt", escape);
      if (simple != nullptr && escape != '\0') {
        out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
        continue;
      }
      if (escape != 'u' || at_ + 4 > text_.size())
        return false;
      std::size_t used = 0;
      unsigned code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), &used, 16));
      if (used != 4)
        return false;
      at_ += 4;
      appendUtf8(out, code);
    }
    // The text ended before the closing quote.
    return false;
  }

  bool array(Json& out) {
    out.kind = Json::Kind::Array;
    ++at_;
    space();
    // The empty array is settled here because the loop below demands a value on every turn, which
    // also refuses a comma before the closing bracket.
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      // The element is parsed in place. The reference stays valid because the nested call adds to
      // the element's own items, not to this vector.
      out.items.emplace_back();
      if (!value(out.items.back()))
        return false;
      space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      // With no comma, only the closing bracket may follow; "[1 2]" fails on the 2.
      return at_ < text_.size() && text_[at_++] == ']';
    }
  }

  bool object(Json& out) {
    out.kind = Json::Kind::Object;
    ++at_;
    space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      space();
      std::string key;
      // A quote is required at the start and after each comma, so the closing brace in {"a": 1,}
      // is refused here.
      if (at_ >= text_.size() || text_[at_] != '"' || !string(key))
        return false;
      space();
      if (at_ >= text_.size() || text_[at_++] != ':')
        return false;
      // The key and its value are added as a pair, which keeps keys and items in step for the
      // lookup by index in Json.
      out.keys.push_back(key);
      out.items.emplace_back();
      if (!value(out.items.back()))
        return false;
      space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      return at_ < text_.size() && text_[at_++] == '}';
    }
  }

  // Only a reference is held, so the text must outlive the parser. A temporary made from a literal
  // lasts to the end of the full expression, which is enough when parse is called in that same
  // expression.
  const std::string& text_;
  std::size_t at_ = 0;
};

// Only acceptance is compared, not the values read. The invalid texts each break one rule: a
// trailing comma, a leading zero, a raw tab, trailing text, a missing colon and a missing comma.
TEST(Examples, JsonParserOfTheTest) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"{}", true},
      {"[1, -2, \"a\\u00e9\"]", true},
      {"{\"a\": [true, null]}", true},
      {"{\"a\": 1,}", false},
      {"[01]", false},
      {"\"\t\"", false},
      {"{} x", false},
      {"{\"a\" 1}", false},
      {"[1 2]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Json json;
    EXPECT_EQ(c.valid, JsonParser(c.text).parse(json));
  }
}

// What a -t symbol table in a listing holds: each name with its value (macros left out).
std::map<std::string, long long> listedSymbols(const std::string& listing) {
  std::map<std::string, long long> symbols;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // In a row such as "                acia : $9000          36864" the name is right-aligned and
    // ends where " : $" begins, at column 20. The ten columns from 13 past that point hold the
    // decimal value with blanks before it, which stoll skips. A macro's row shows <macro> in place
    // of the $ and so does not match.
    std::size_t colon = line.find(" : $");
    if (colon == std::string::npos || colon < 19 || line.size() < colon + 23)
      continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    symbols[name] = std::stoll(line.substr(colon + 13, 10));
  }
  return symbols;
}

// The lines of a source file, numbered from 1.
std::vector<std::string> sourceLines(const std::string& text) {
  // The empty entry at index 0 makes the index equal to the line number.
  std::vector<std::string> lines = {""};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// The source text and macro mark of the first listed line that shows bytes at each address.
struct ListedLine {
  char mark;
  std::string text;
};

std::map<unsigned, ListedLine> listedLines(const std::string& listing) {
  std::map<unsigned, ListedLine> lines;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // A row counts when it has its colon in column 5 and a byte from column 7 on; a blank, 'x' or
    // '-' there means that it shows none. Columns 0 to 3 are the address in hex, column 28 is the
    // mark and the source text starts at 29.
    if (line.size() < 30 || line[4] != ' ' || line[5] != ':' || line[7] == ' ' || line[7] == 'x' ||
        line[7] == '-')
      continue;
    unsigned address = static_cast<unsigned>(std::stoul(line.substr(0, 4), nullptr, 16));
    // emplace leaves an existing entry alone, so the first row at an address wins.
    lines.emplace(address, ListedLine{line[28], line.substr(29)});
  }
  return lines;
}

TEST(Examples, DebugFilesReadBackAsTextAndJson) {
  test::TempDir dir;
  copyExamples(dir);
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    std::string name = example.name;
    // The listing and the debug file come from the same run, so the checks below compare two views
    // of one assembly.
    ASSERT_EQ(0, assembleExample(dir, example, {"-g"}).exitCode);
    std::string listing = dir.read(name + ".lst");

    test::Process run = dumpDebugFile(dir, {"--json", name + ".dbg"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.err);
    Json json;
    // A failed parse must end the test here, since lookups in an incomplete value would quietly
    // return defaults.
    ASSERT_TRUE(JsonParser(run.out).parse(json)) << run.out;
    EXPECT_EQ(124, json["header"]["length"].number);
    EXPECT_EQ("0.60", json["header"]["version"].text);
    // The only example whose sole option is -x is tick6801; the others must report the 6800.
    EXPECT_EQ(example.options.size() == 1 && example.options[0] == "-x" ? "6801/6803" : "6800/6802",
              json["processor"]["name"].text);

    // The symbol section holds what the symbol table lists.
    std::map<std::string, long long> fromJson;
    // Json's lookup returns a copy, so the member is kept in a variable; looping over the items of
    // the temporary itself could leave the loop with a destroyed vector. The same goes for the
    // files and lines below.
    Json symbols = json["symbols"];
    for (const Json& symbol : symbols.items)
      fromJson[symbol["name"].text] = symbol["value"].number;
    EXPECT_EQ(listedSymbols(listing), fromJson);

    // Every line record names a source line that the listing shows at that address, or, for
    // code from a macro, the line that invoked the macro.
    ASSERT_TRUE(json["lineSection"].boolean);
    // Kept in the order of the file section, because each line record names its file by its index
    // there.
    std::vector<std::vector<std::string>> files;
    Json fileNames = json["files"];
    for (const Json& file : fileNames.items)
      files.push_back(sourceLines(dir.read(file.text)));
    std::map<unsigned, ListedLine> listed = listedLines(listing);
    // Starting at -1 lets a first record at address 0 pass. The comparison is strict, so addresses
    // must rise and no two records may share one.
    long long previous = -1;
    Json records = json["lines"];
    ASSERT_FALSE(records.items.empty());
    for (const Json& record : records.items) {
      auto address = static_cast<unsigned>(record["address"].number);
      SCOPED_TRACE(address);
      EXPECT_LT(previous, record["address"].number);
      previous = record["address"].number;
      const std::vector<std::string>& lines =
          files.at(static_cast<std::size_t>(record["file"].number));
      const std::string& source = lines.at(static_cast<std::size_t>(record["line"].number));
      // Checked first because at() throws for an address that the listing does not show.
      ASSERT_EQ(1u, listed.count(address));
      const ListedLine& shown = listed.at(address);
      if (shown.mark != '>') {
        EXPECT_EQ(shown.text, source);
        continue;
      }
      // The first word of the source line is taken as the macro's name, and the symbol table must
      // list it as a macro. A label in front of the invocation would be looked up in its place.
      std::istringstream words(source);
      std::string macro;
      words >> macro;
      EXPECT_THAT(listing, HasSubstr(" " + macro + " : <macro>\n")) << source;
    }

    // The text form tells the same story.
    test::Process text = dumpDebugFile(dir, {name + ".dbg"});
    EXPECT_EQ(0, text.exitCode);
    EXPECT_THAT(text.out, HasSubstr("\nFiles:\n     0  " + name + ".zlk\n"));
    EXPECT_THAT(text.out, HasSubstr(json["processor"]["name"].text));
  }
}

TEST(Examples, DamagedDebugFile) {
  test::TempDir dir;
  copyExamples(dir);
  ASSERT_EQ(0, test::runZelk({"-q", "-g", "hello.zlk"}, dir.path()).exitCode);
  std::string file = dir.read("hello.dbg");

  // The header stays whole and the last three bytes go, so the reader runs out of data in a later
  // part. Nothing may reach standard output before the damage is noticed.
  dir.write("cut.dbg", file.substr(0, file.size() - 3));
  test::Process cut = dumpDebugFile(dir, {"cut.dbg"});
  EXPECT_EQ(2, cut.exitCode);
  EXPECT_EQ("", cut.out);
  EXPECT_THAT(cut.err, ::testing::StartsWith("zelk-dbg: cut.dbg is damaged or truncated: the "
                                             "file ends inside "));

  // Byte 30 lies within the 122 bytes that the checksum covers. This file has its full length, so
  // the complaint must be about the checksum and not about the end of the file.
  file[30] = 'X';
  dir.write("bad.dbg", file);
  test::Process bad = dumpDebugFile(dir, {"--json", "bad.dbg"});
  EXPECT_EQ(2, bad.exitCode);
  EXPECT_EQ("", bad.out);
  EXPECT_THAT(bad.err, HasSubstr("zelk-dbg: bad.dbg is damaged: its header checksum is "));

  // Without a file name the exit code is 1, which sets wrong usage apart from the 2 for a damaged
  // file.
  test::Process usage = dumpDebugFile(dir, {});
  EXPECT_EQ(1, usage.exitCode);
  EXPECT_THAT(usage.err, HasSubstr("Usage: zelk-dbg [--json | --symbols | --noice] file.dbg\n"));
}

// The symbols of hello.zlk as its listing's symbol table gives them, by value.
TEST(Examples, SymbolsForDebuggers) {
  test::TempDir dir;
  copyExamples(dir);
  ASSERT_EQ(0, test::runZelk({"-q", "-g", "hello.zlk"}, dir.path()).exitCode);
  test::Process symbols = dumpDebugFile(dir, {"--symbols", "hello.dbg"});
  EXPECT_EQ(0, symbols.exitCode);
  // The two forms write numbers differently: bare lower-case digits here, and 0x with upper-case
  // digits for NoICE.
  EXPECT_THAT(symbols.out, HasSubstr("acia 8000\naciadat 8001\nstart e000\n"));
  test::Process noice = dumpDebugFile(dir, {"--noice", "hello.dbg"});
  EXPECT_EQ(0, noice.exitCode);
  EXPECT_THAT(noice.out, ::testing::StartsWith("; NoICE symbols of hello.zlk, from hello.dbg\n"
                                               "DEF __6800__ 0x0001\n"));
  EXPECT_THAT(noice.out, HasSubstr("\nDEF start 0xE000\n"));
}

// Runs an assembled example in the real zelk-sim with input as its standard input.
test::Process simulateExample(const test::TempDir& dir, std::vector<std::string> arguments,
                              const std::string& input) {
  // The file must be written before the program starts, because its path is handed over for
  // standard input. An empty input makes the program see the end of its input at once.
  dir.write("input.txt", input);
  arguments.insert(arguments.begin(), ZELK_SIM_BINARY);
  return test::runProgram(arguments, dir.path(), {}, dir / "input.txt");
}

TEST(Examples, HelloRunsInTheSimulator) {
  test::TempDir dir;
  copyExamples(dir);
  // -g is needed besides -s because --until names the label done, which the simulator looks up in
  // hello.dbg.
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "hello.zlk"}, dir.path()).exitCode);
  test::Process run = simulateExample(
      dir, {"--acia", "0x8000", "--dbg", "hello.dbg", "--until", "done", "hello.s19"}, "");
  // Reaching the --until address counts as success, unlike running out of cycles in the next test.
  // In the final state x is $e032, which is message at $e023 plus the 15 characters sent, so it
  // points at the closing 0.
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("", run.err);
  // The ACIA (8N1, clock / 16) takes 160 cycles a character: the first is written in cycle
  // 43, and each of the other 14 waits in 15 polls of the status, 172 cycles a character. The
  // loop then reads the closing 0 and branches to done: 43 + 14 * 172 + 18 cycles.
  // Instructions: 6 to set up, 8 for the first character, 50 for each other, 2 at the end.
  EXPECT_EQ("Hello, world!\r\n"
            "stop: $e021 reached (--until)\n"
            "pc=e021 a=00 b=02 x=e032 sp=00ff cc=d4 -I-Z--\n"
            "2469 cycles, 716 instructions\n",
            run.out);
}

TEST(Examples, EchoAndTickRunInTheSimulator) {
  test::TempDir dir;
  copyExamples(dir);
  struct Case {
    const char* name;
    std::vector<std::string> zelkOptions;
    std::vector<std::string> simOptions;
    const char* input;
    const char* output;
  };
  // Both programs are stopped by their cycle limit, so the limit must leave room for the whole
  // output. For tick6801 it falls half a second, 614400 cycles, after the third report and as long
  // before a fourth.
  const Case cases[] = {
      // The receive interrupt fills the ring; the main loop sends each character back.
      {"echo",
       {"-Ilib"},
       {"--acia", "$8004", "--max-cycles", "20000"},
       "hi\r",
       "ZELK echo\r\nhi\r"},
      // 3.5 seconds of a 1.2288 MHz E clock: three seconds reported.
      {"tick6801",
       {"-x"},
       {"--max-cycles", "4300800", "--dbg", "tick6801.dbg"},
       "",
       "00001\r\n00002\r\n00003\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    std::vector<std::string> zelk = c.zelkOptions;
    // -g is given for both, since the options for tick6801 name its debug file.
    zelk.insert(zelk.end(), {"-q", "-s", "-g", name + ".zlk"});
    ASSERT_EQ(0, test::runZelk(zelk, dir.path()).exitCode);
    std::vector<std::string> sim = c.simOptions;
    sim.insert(sim.end(), {"--json", name + ".s19"});
    test::Process run = simulateExample(dir, sim, c.input);
    // Exit code 1 is the expected result of hitting the limit; the reason checked below makes sure
    // that it was this and no other stop.
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.err);
    Json json;
    ASSERT_TRUE(JsonParser(run.out).parse(json)) << run.out;
    // With --json the program's own output arrives as a JSON string, so its line ends pass through
    // the escapes that JsonParser decodes before they are compared.
    EXPECT_EQ(c.output, json["output"].text);
    EXPECT_EQ("max-cycles", json["stop"]["reason"].text);
  }
}

} // namespace
} // namespace zelk
