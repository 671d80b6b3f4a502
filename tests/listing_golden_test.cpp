// Whole listings, object files and console texts of representative programs, made by the real
// program and compared byte for byte with the expected files beside their sources in
// tests/data/listing. Each source says in its first line what it shows.
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

const std::string dataDirectory = std::string(ZELK_SOURCE_DIR) + "/tests/data/listing/";

// The name under which an output is compared when it is the console rather than a file.
const std::string console = "<console>";

std::string readData(const std::string& name) {
  std::ifstream in(dataDirectory + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Where two texts part, so that a failure names the line instead of printing both files.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
    ++at;
  std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < lineStart; ++i)
    line += expected[i] == '\n' ? 1 : 0;
  auto lineAt = [lineStart](const std::string& text) {
    if (lineStart >= text.size())
      return std::string("(end)");
    std::size_t end = text.find('\n', lineStart);
    return text.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
  };
  return "first difference at byte " + std::to_string(at) + ", line " + std::to_string(line) +
         "\nexpected: \"" + lineAt(expected) + "\"\nactual:   \"" + lineAt(actual) + "\"\n(sizes " +
         std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + ")";
}

struct GoldenCase {
  const char* name;
  const char* source; // tests/data/listing/SOURCE.zlk, assembled as SOURCE.zlk
  std::vector<std::string> options;
  int exitCode;
  // What the run must leave: a file it writes (or the console) and the expected file.
  std::vector<std::pair<std::string, std::string>> outputs;
  // Files the run must not leave.
  std::vector<std::string> absent;
};

TEST(ListingGolden, WholeOutputsMatchTheExpectedFiles) {
  const GoldenCase cases[] = {
      // Every addressing mode of the 6800, with cycle counts, as S-records.
      {"m6800",
       "m6800",
       {"-l", "-c", "-s"},
       0,
       {{"m6800.lst", "m6800.lst"}, {"m6800.s19", "m6800.s19"}},
       {}},
      // No listing asked for: the header and the summaries only; Intel hex.
      {"m6800 Intel hex",
       "m6800",
       {"-s2"},
       0,
       {{"m6800.lst", "m6800-nolist.lst"}, {"m6800.hex", "m6800.hex"}},
       {}},
      // The listing on standard output carries no summaries; the binary is still written.
      {"m6800 listing on the console",
       "m6800",
       {"-l-"},
       0,
       {{console, "m6800-stdout.lst"}, {"m6800.bin", "m6800.bin"}},
       {"m6800.lst"}},
      // The 6801's instructions and timings, a skipped conditional block, a binary with a gap.
      {"m6801",
       "m6801",
       {"-x", "-l", "-c"},
       0,
       {{"m6801.lst", "m6801.lst"}, {"m6801.bin", "m6801.bin"}},
       {}},
      // Value lines, a structure, segments, storage and data, listed in both passes.
      {"values",
       "values",
       {"-p", "-l", "-s2"},
       0,
       {{"values.lst", "values.lst"}, {"values.hex", "values.hex"}},
       {}},
      // Pages of 65 lines, title, page, nolist and list.
      {"pages", "pages", {"-l"}, 0, {{"pages.lst", "pages.lst"}}, {}},
      // The same on pages of 20 lines, where page 10 breaks too.
      {"pages of 20 lines",
       "pages",
       {"-l", "-h20", "-onul"},
       0,
       {{"pages.lst", "pages-h20.lst"}},
       {"pages.bin"}},
      // Without paging: one header, and page asks for no new page.
      {"pages without paging",
       "pages",
       {"-l", "-h0", "-onul"},
       0,
       {{"pages.lst", "pages-h0.lst"}},
       {"pages.bin"}},
      // A macro without -m: the invocations and the line after each expansion.
      {"macros",
       "macros",
       {"-l", "-s"},
       0,
       {{"macros.lst", "macros.lst"}, {"macros.s19", "macros.s19"}},
       {}},
      // With -m the expansions, marked with >, and their local labels.
      {"macros with -m", "macros", {"-l", "-m", "-onul"}, 0, {{"macros.lst", "macros-m.lst"}}, {}},
      // Pass-1 errors, with and without a marker, from an expansion and after the last line.
      {"errors in pass 1",
       "errors1",
       {"-p"},
       3,
       {{"errors1.lst", "errors1.lst"}, {console, "errors1.out"}},
       {"errors1.bin"}},
      // Errors only pass 2 finds; their lines count on pages of 20 lines.
      {"errors in pass 2",
       "errors2",
       {"-l", "-h20"},
       3,
       {{"errors2.lst", "errors2.lst"}, {console, "errors2.out"}},
       {"errors2.bin"}},
      // A narrow page cuts the source text early.
      {"narrow page", "widths", {"-l", "-w60", "-onul"}, 0, {{"widths.lst", "widths-w60.lst"}}, {}},
      // A wide page has the copyright in its header.
      {"wide page",
       "widths",
       {"-l", "-w", "-c", "-onul"},
       0,
       {{"widths.lst", "widths-w131.lst"}},
       {}},
      // The memory usage map, and S-records with a gap, a boundary and the last location.
      {"memory map", "map", {"-u", "-s"}, 0, {{"map.lst", "map.lst"}, {"map.s19", "map.s19"}}, {}},
      // The map's lines count toward the page length too.
      {"memory map on pages of 20 lines",
       "map",
       {"-u", "-l", "-h20", "-onul"},
       0,
       {{"map.lst", "map-h20.lst"}},
       {}},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string sourceName = std::string(c.source) + ".zlk";
    const std::string source = readData(sourceName);
    ASSERT_FALSE(source.empty()) << dataDirectory + sourceName;
    dir.write(sourceName, source);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(sourceName);
    test::Process run = test::runZelk(arguments, dir.path());
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out;
    EXPECT_EQ("", run.err);
    for (const auto& [output, expectedFile] : c.outputs) {
      SCOPED_TRACE(output + " against " + expectedFile);
      const std::string expected = readData(expectedFile);
      ASSERT_FALSE(expected.empty()) << dataDirectory + expectedFile;
      if (output != console) {
        EXPECT_TRUE(dir.exists(output));
      }
      const std::string actual = output == console ? run.out : dir.read(output);
      EXPECT_TRUE(expected == actual) << firstDifference(expected, actual);
    }
    for (const std::string& name : c.absent)
      EXPECT_FALSE(dir.exists(name)) << name;
  }
}

} // namespace
} // namespace zelk
