// The manual pages format without a warning and name every option and message; the README
// names every option; cmake --install and make install put the programs and their pages into
// a prefix.

#include "core/error_code.h"
#include "core/run_state.h"
#include "core/warnings.h"
#include "driver/command_line.h"
#include "sim/sim_options.h"
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// Comes from the build's definitions, so the tests find the pages whatever directory they are
// started in.
const std::string sourceDir = ZELK_SOURCE_DIR;
// Relative to sourceDir, which the groff test makes the working directory of each run.
const std::vector<std::string> manualPages = {"docs/zelk.1", "docs/zelk-dbg.1", "docs/zelk-sim.1",
                                              "docs/zelk-dis.1", "docs/zelk-lsp.1"};

using test::readFile;

// The option a help row is about: "-D" for "-D<name> : ...", "-s1" for "-s1 -s   : ...".
std::string optionName(const char* row) {
  // With neither a blank nor "<" in the row, find_first_of gives npos and substr returns the whole
  // row. For "-s1 -s   : ..." the result stops at the first blank, so the second spelling is not
  // looked up.
  std::string text = row;
  return text.substr(0, text.find_first_of(" <"));
}

// The name of a long option as the help shows it: "--deps" for "--deps FILE", "--color" for
// "--color=WHEN".
std::string longOptionName(const char* usage) {
  std::string text = usage;
  return text.substr(0, text.find_first_of(" ="));
}

// The -ww switches on all of groff's warnings and -z suppresses the formatted output, leaving only
// diagnostics.
TEST(Manual, GroffFormatsThePagesWithoutWarnings) {
  for (const std::string& page : manualPages) {
    SCOPED_TRACE(page);
    // -t: the tables go through tbl, as man runs it for a page whose first line asks for it.
    test::Process run = test::runProgram({"groff", "-t", "-ww", "-z", "-man", page}, sourceDir);
    // An exit code of -1 is taken to mean that the program could not be started. GTEST_SKIP
    // returns from the whole test, so the remaining pages are not tried either.
    if (run.exitCode == -1)
      GTEST_SKIP() << "groff is not installed (Debian: groff-base); the pages were not checked";
    EXPECT_EQ(0, run.exitCode);
    // A warning need not change groff's exit code, so the empty error output is what proves that
    // there was none.
    EXPECT_EQ("", run.err);
  }
}

// The words of a page as a reader sees them: control lines lose their macro name, font and
// spacing escapes go, and the escaped characters become themselves.
std::string plainText(const std::string& page) {
  std::istringstream lines(page);
  std::string text;
  std::string line;
  while (std::getline(lines, line)) {
    // This must come before the control line branch, which would drop only the part up to the
    // first blank and keep the comment's words as text.
    if (line.rfind(".\\\"", 0) == 0)
      continue;
    // Macros such as .BR or .BI switch fonts between their arguments and join them without a
    // blank. This is decided here because the macro name is cut off below. In ".B x" the third
    // character is a blank, so its words stay apart.
    bool alternating = line.size() > 2 && line[0] == '.' &&
                       std::string("BIR").find(line[1]) != std::string::npos &&
                       std::string("BIR").find(line[2]) != std::string::npos;
    if (!line.empty() && line[0] == '.') {
      // A macro without arguments, such as .PP, leaves an empty line and so adds only a blank.
      std::size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
    }
    std::string words;
    bool quoted = false;
    // Quotes are dropped from every line, but they matter only to the alternating macros: a blank
    // inside them belongs to the argument and stays. So ( "(a,b),c" becomes ((a,b),c.
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (c == ' ' && alternating && !quoted)
        continue;
      words += c;
    }
    // The blank replaces the line break, so that a phrase broken over two lines of the page can
    // still be found as one.
    text += words + " ";
  }
  // No entry is the beginning of another, so their order does not matter. An escape that is not
  // listed stays in the text with its backslash.
  const std::pair<const char*, const char*> escapes[] = {
      {"\\fB", ""},   {"\\fI", ""}, {"\\fR", ""},   {"\\fP", ""},   {"\\&", ""},
      {"\\c", ""},    {"\\-", "-"}, {"\\(aq", "'"}, {"\\(ti", "~"}, {"\\(em", "-"},
      {"\\(bu", "*"}, {"\\ ", " "}, {"\\~", " "},   {"\\e", "\\"},
  };
  std::string plain;
  // The loop has no step of its own: either a matched escape or the single copied character moves
  // the position on. What has been written is not scanned again, so "\en" gives a backslash and an
  // n, not a new escape.
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [escape, meaning] : escapes) {
      if (text.compare(at, std::strlen(escape), escape) != 0)
        continue;
      plain += meaning;
      at += std::strlen(escape);
      replaced = true;
      break;
    }
    if (!replaced)
      plain += text[at++];
  }
  std::string collapsed;
  for (char c : plain)
    if (c != ' ' || collapsed.empty() || collapsed.back() != ' ')
      collapsed += c;
  return collapsed;
}

TEST(Manual, PlainTextOfTheTest) {
  // The second line begins with "\&", not with a dot, so it is no control line and its ".B"
  // survives as text.
  EXPECT_EQ(".B x ", plainText(".\\\" a comment\n\\&.B x\n"));
  EXPECT_EQ("-onul writes no object file. ", plainText(".B \\-onul\nwrites no object file.\n"));
  EXPECT_EQ("Division by zero ((a,b),c ",
            plainText(".B \"Division by zero\"\n.RB ( \"(a,b),c\"\n"));
  EXPECT_EQ("-Dname=value \\n ", plainText(".BI \\-D name = value\n\\en\n"));
}

TEST(Manual, NamesEveryOptionAndMessage) {
  std::string manual = plainText(readFile(sourceDir + "/docs/zelk.1"));
  // Only the part before this heading counts, so an option mentioned merely in a later section
  // does not pass.
  std::string options = manual.substr(0, manual.find("SOURCE LANGUAGE"));
  for (const char* row : optionHelpRows()) {
    SCOPED_TRACE(row);
    // The blank in front keeps the name from matching inside a word. None is added behind it,
    // since an argument may follow directly, as in "-Dname".
    std::string written = " ";
    written += optionName(row);
    EXPECT_THAT(options, HasSubstr(written));
  }
  for (const char* usage : longOptionUsages()) {
    SCOPED_TRACE(usage);
    EXPECT_THAT(options, HasSubstr(longOptionName(usage)));
  }
  // The bound is written out, so a message with a higher code is checked only once it is raised.
  for (int code = 1; code <= 29; ++code) {
    SCOPED_TRACE(code);
    EXPECT_THAT(manual,
                HasSubstr(std::to_string(code) + " " + errorMessage(static_cast<ErrorCode>(code))));
  }
  // Messages without a number, spelled with the page's placeholders, such as "name" and "n", where
  // a run prints real values.
  const char* messages[] = {
      "Can't open source file name.",
      "Can't create output file name.",
      "Can't write output file name.",
      "Only one input file can be specified.",
      "Page length missing after -h.",
      "Usage: ZELK [-DIcghilmnopqstuvwxz] file",
      "File source, Line n : Undefined label name",
  };
  for (const char* message : messages)
    EXPECT_THAT(manual, HasSubstr(message));
  for (const WarningRow& row : warningTable)
    EXPECT_THAT(manual, HasSubstr(std::string(row.name))) << row.name;
}

// The option of a zelk-sim help row, "  --until ADDR  ...", between two marks: " --until ".
std::string simOptionName(const char* row, char mark) {
  // If no blank follows the name, the count passed to append is too large and is clipped at the
  // end of the row. A row of blanks alone would make append throw std::out_of_range.
  std::string text = row;
  std::size_t start = text.find_first_not_of(' ');
  std::string name(1, mark);
  name.append(text, start, text.find(' ', start) - start);
  name.push_back(mark);
  return name;
}

TEST(Manual, SimulatorPageNamesEveryOptionAndExitCode) {
  std::string manual = plainText(readFile(sourceDir + "/docs/zelk-sim.1"));
  std::string options = manual.substr(0, manual.find("THE BOARD"));
  // The table ends with a null pointer, not with a known count.
  for (const char* const* row = simHelpRows; *row != nullptr; ++row) {
    SCOPED_TRACE(*row);
    EXPECT_THAT(options, HasSubstr(simOptionName(*row, ' ')));
  }
  // Without this heading substr throws and the test fails, instead of finding the digits elsewhere
  // on the page.
  std::string status = manual.substr(manual.find("EXIT STATUS"));
  for (char code = '0'; code <= '4'; ++code)
    EXPECT_THAT(status, HasSubstr(std::string{' ', code, ' '}));
  const char* messages[] = {
      "zelk-sim: can't open file.",
      "zelk-sim: file, line n: reason.",
      "zelk-sim: file ends without a count or end record: it is truncated.",
      "zelk-sim: file ends without an end-of-file record: it is truncated.",
      "zelk-sim: file is neither S-records nor Intel hex (a binary file needs --load ADDR).",
      "zelk-sim: file does not set the reset vector at $fffe (start it with --start ADDR).",
      "zelk-sim: the instruction at addr wrote value to ROM at addr; the write was not performed",
  };
  for (const char* message : messages)
    EXPECT_THAT(manual, HasSubstr(message));
}

TEST(Readme, NamesEveryOption) {
  // The README is searched as written, without plainText, so names are matched with the backquote
  // that opens them.
  std::string readme = readFile(sourceDir + "/README.md");
  for (const char* row : optionHelpRows()) {
    SCOPED_TRACE(row);
    std::string quoted = "`";
    quoted += optionName(row);
    EXPECT_THAT(readme, HasSubstr(quoted));
  }
  for (const char* usage : longOptionUsages()) {
    SCOPED_TRACE(usage);
    std::string quoted = "`";
    quoted += longOptionName(usage);
    EXPECT_THAT(readme, HasSubstr(quoted));
  }
  EXPECT_THAT(readme, HasSubstr("    make demo"));
  EXPECT_THAT(readme, HasSubstr("    make test"));
  EXPECT_THAT(readme, HasSubstr("zelk-dbg"));
  for (const char* const* row = simHelpRows; *row != nullptr; ++row) {
    std::string quoted = simOptionName(*row, '`');
    // The closing backquote is removed so that an argument may follow the option inside the same
    // quotes.
    quoted.pop_back();
    EXPECT_NE(std::string::npos, readme.find(quoted)) << quoted;
  }
}

TEST(Programs, EachShowsItsVersion) {
  const std::pair<const char*, std::string> programs[] = {
      {ZELK_BINARY, std::string(programTitle) + "  " + copyrightText + "\n"},
      {ZELK_DBG_BINARY, std::string("zelk-dbg (") + programTitle + ")\n" + copyrightText + "\n"},
      {ZELK_SIM_BINARY, std::string("zelk-sim (") + programTitle + ")\n" + copyrightText + "\n"},
  };
  // The whole output is compared, so an additional line fails as well.
  for (const auto& [program, version] : programs) {
    SCOPED_TRACE(program);
    test::Process run = test::runProgram({program, "--version"}, ".");
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(version, run.out);
  }
}

bool isExecutable(const std::string& name) {
  namespace fs = std::filesystem;
  // The file type must be tested first: for a missing file, status() reports unknown permissions,
  // which have every bit set and would pass the mask.
  return fs::is_regular_file(name) &&
         (fs::status(name).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// What an installation into prefix must hold, and that the installed programs run.
void expectInstalled(const std::string& prefix) {
  EXPECT_TRUE(isExecutable(prefix + "/bin/zelk"));
  EXPECT_TRUE(isExecutable(prefix + "/bin/zelk-dbg"));
  EXPECT_TRUE(isExecutable(prefix + "/bin/zelk-sim"));
  EXPECT_TRUE(isExecutable(prefix + "/bin/zelk-dis"));
  for (const char* page : {"zelk.1", "zelk-dbg.1", "zelk-sim.1", "zelk-dis.1"}) {
    SCOPED_TRACE(page);
    std::string installed = readFile(prefix + "/share/man/man1/" + page);
    // Tested apart from the comparison below, which two empty texts would satisfy.
    EXPECT_FALSE(installed.empty());
    EXPECT_EQ(readFile(sourceDir + "/docs/" + page), installed);
  }
  // Run without arguments, zelk prints its usage on standard output and exits with 1, whereas the
  // other programs are asked for help and exit with 0.
  test::Process zelk = test::runProgram({prefix + "/bin/zelk"}, prefix);
  EXPECT_EQ(1, zelk.exitCode);
  EXPECT_THAT(zelk.out, HasSubstr("Usage: ZELK [-DIcghilmnopqstuvwxz] file\n"));
  test::Process dbg = test::runProgram({prefix + "/bin/zelk-dbg", "--help"}, prefix);
  EXPECT_EQ(0, dbg.exitCode);
  EXPECT_THAT(dbg.out, HasSubstr("Usage: zelk-dbg [--json | --symbols | --noice] file.dbg\n"));
  test::Process sim = test::runProgram({prefix + "/bin/zelk-sim", "--help"}, prefix);
  EXPECT_EQ(0, sim.exitCode);
  EXPECT_THAT(sim.out, HasSubstr("Usage: zelk-sim [options] program\n"));
  test::Process dis = test::runProgram({prefix + "/bin/zelk-dis", "--help"}, prefix);
  EXPECT_EQ(0, dis.exitCode);
  EXPECT_THAT(dis.out, HasSubstr("Usage: zelk-dis [--cpu NAME]"));
#ifdef ZELK_LSP_BINARY
  // The language server is built where its JSON library is installed.
  EXPECT_TRUE(isExecutable(prefix + "/bin/zelk-lsp"));
  EXPECT_EQ(readFile(sourceDir + "/docs/zelk-lsp.1"),
            readFile(prefix + "/share/man/man1/zelk-lsp.1"));
  test::Process lsp = test::runProgram({prefix + "/bin/zelk-lsp", "--help"}, prefix);
  EXPECT_EQ(0, lsp.exitCode);
  EXPECT_THAT(lsp.out, HasSubstr("Usage: zelk-lsp [--help] [--version] [--stdio]\n"));
  test::Process version = test::runProgram({prefix + "/bin/zelk-lsp", "--version"}, prefix);
  EXPECT_THAT(version.out, HasSubstr("zelk-lsp"));
#endif
}

TEST(Install, CmakeInstallsProgramsAndManualPages) {
  test::TempDir prefix;
  // Installs what the build directory already holds; --prefix replaces the prefix chosen at
  // configuration.
  test::Process run = test::runProgram(
      {ZELK_CMAKE_COMMAND, "--install", ZELK_BUILD_DIR, "--prefix", prefix.path()}, prefix.path());
  // Stops here on failure, since every check of the prefix would otherwise fail too and bury the
  // output of the command.
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  expectInstalled(prefix.path());
}

TEST(Install, MakeInstallUsesThePrefix) {
  test::TempDir prefix;
  // -o build: the build directory of this test is up to date, so make only installs from it.
  test::Process run =
      test::runProgram({"make", "-C", sourceDir, "-o", "build", "install",
                        std::string("BUILD=") + ZELK_BUILD_DIR, "PREFIX=" + prefix.path()},
                       prefix.path());
  // Must come before the assertion on the exit code, which would turn a missing make into a
  // failure.
  if (run.exitCode == -1)
    GTEST_SKIP() << "make is not installed";
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;
  expectInstalled(prefix.path());
}

} // namespace
} // namespace zelk
