// Whole runs: sign-on, summaries, the listing's first page, outputs and exit codes.
#include "support.h"

#include "core/assembler.h"
#include "driver/statement.h"
#include "source/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

namespace zelk {
namespace {

using test::assemble;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the assembler from start to exit and compares console, listing, object and exit code with
// the exact text expected. The Run tests keep their files in a memory host; the Program tests
// start the real binary in a temporary directory, where letter case, devices and shared streams
// matter. The expected texts are built from signOn and header79; runs with -q print no sign-on.
const std::string signOn =
    "ZELK Assembler for M6800/1/2/3 [1.30].  Copyright (c) 2026, the ZELK developers.\n";
// The source name is shown in upper case, and the blank line below the rule belongs to the header.
const std::string header79 =
    "ZELK Assembler for M6800/1/2/3 [1.30].                               Page    1\n"
    "---------------------------------- PROG.ZLK ----------------------------------\n"
    "\n";

TEST(Run, QuietRunWritesTheHeaderAndTheSummariesToTheListing) {
  test::Result r = assemble("; one\n\n; three\n");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(signOn, r.console);
  // Comment lines and empty lines count as lines read. Without -l the listing still gets its
  // header and summaries, but no source lines.
  EXPECT_EQ(header79 + "3 lines read, no errors in pass 1.\nNo errors in pass 2.\n"
                       "No code generated.\n\f",
            r.listing());
}

TEST(Run, VerboseRunTellsEachStep) {
  test::Result r = assemble("\n\n", {"-v", "-onul"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(signOn + "\nOptimization enabled.\nPass 1.\n"
                     "2 lines read, no errors in pass 1.\nPass 2.\nNo errors in pass 2.\n",
            r.console);
  // One line for each pass, since the source is read twice.
  EXPECT_EQ("\rReading from file \"prog.zlk\"\n\rReading from file \"prog.zlk\"\n", r.progress);
  // With the object sent to nul, the line about generated code is left out as well.
  EXPECT_THAT(r.listing(), ::testing::EndsWith("No errors in pass 2.\n\f"));
  EXPECT_EQ(0u, r.host.files.count("prog.bin"));
}

TEST(Run, VerboseRunNamesTheProcessorExtensions) {
  test::Result r = assemble("", {"-v", "-q", "-x", "-onul"});
  EXPECT_THAT(r.console, StartsWith("Optimization enabled.\n6801/6803 extensions enabled.\n"
                                    "Pass 1.\n"));
}

// The whole name has 100 + 1 + 90 + 4 = 195 characters, and the output names are built from it.
TEST(Run, LongFileNamesAreNeverCut) {
  std::string directory(100, 'd');
  std::string name = directory + "/" + std::string(90, 'n') + ".zlk";
  test::Result r = test::runInMemory({"-s", name}, {{name, " nop\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  std::string stem = name.substr(0, name.size() - 4);
  // In the S1 record, 04 counts two address bytes, one data byte and the checksum: 04 + 00 + 00 +
  // 01 = 05, whose complement is FA. The S5 record counts one data record.
  EXPECT_EQ("S1040000"
            "01FA\nS5030001FB\n",
            r.file(stem + ".s19"));
  EXPECT_NE("", r.file(stem + ".lst"));
}

// Joined, the path has 271 + 1 + 84 = 356 characters; the exit code is 0 only if the include file
// is found under it.
TEST(Run, LongIncludeNamesAndPathsAreNeverCut) {
  std::string directory = std::string(120, 'i') + "/" + std::string(150, 'j');
  std::string file = std::string(80, 'k') + ".inc";
  test::Result r = test::runInMemory(
      {"-I" + directory, "-onul", "prog.zlk"},
      {{"prog.zlk", " include \"" + file + "\"\n"}, {directory + "/" + file, " nop\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
}

// Whatever makes pass 2 place a statement elsewhere or with another size than pass 1, or miss
// one, is a phase error at that line, never a run that succeeds. Pass 1's notes are altered here
// to stand for a pass 2 that went its own way.
TEST(Run, PassTwoPlacingWhatPassOneDidNotIsAPhaseError) {
  struct Case {
    const char* name;
    Placement altered; // in place of pass 1's second placement
    bool dropLast;     // pass 1 noted one placement fewer
    bool addOne;       // pass 1 noted one placement more
    const char* message;
  };
  const Case cases[] = {
      {"another address", {0x0005, 2}, false, false, "2: ldaa #2\n\"prog.zlk\",2 : Phase error"},
      {"another size", {0x0002, 3}, false, false, "2: ldaa #2\n\"prog.zlk\",2 : Phase error"},
      {"a statement pass 1 did not place",
       {0x0002, 2},
       true,
       false,
       "3: nop\n\"prog.zlk\",3 : Phase error"},
      {"a statement pass 2 did not reach", {0x0002, 2}, false, true, "ZELK : Phase error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler as;
    as.ownHost->files["prog.zlk"] = " ldaa #1\n ldaa #2\n nop\n";
    for (int pass = 1; pass <= 2; ++pass) {
      ASSERT_TRUE(openSourceFile(as, "prog.zlk"));
      as.run.pass = pass;
      as.location.locationCounter = 0;
      runPass(as);
      if (pass == 2)
        break;
      std::vector<Placement>& placements = as.run.agreement.placements;
      ASSERT_EQ(3u, placements.size());
      placements[1] = c.altered;
      if (c.dropLast)
        placements.pop_back();
      if (c.addOne)
        placements.push_back({0x0005, 1});
    }
    EXPECT_EQ(1u, as.run.errorCount);
    EXPECT_THAT(as.ownHost->out, HasSubstr(c.message));
  }
}

TEST(Run, NoOptimizationIsAnnounced) {
  test::Result r = assemble("", {"-v", "-n", "-q"});
  EXPECT_THAT(r.console, StartsWith("Optimization disabled.\nPass 1.\n"));
}

TEST(Run, WideHeaderCarriesTheCopyright) {
  test::Result r = assemble("", {"-w"});
  // Both lines are 130 wide: 80 characters of title, 41 blanks and 9 for the page, against 60 + 10
  // + 60 for the rule.
  std::string expected =
      "ZELK Assembler for M6800/1/2/3 [1.30].  Copyright (c) 2026, the ZELK developers." +
      std::string(41, ' ') + "Page    1\n" + std::string(60, '-') + " PROG.ZLK " +
      std::string(60, '-') + "\n\n";
  EXPECT_THAT(r.listing(), StartsWith(expected));
}

TEST(Run, ListingOnStandardOutputAppearsOnceWithoutSignOn) {
  test::Result r = assemble("\n", {"-l-"});
  // An empty source line is listed as the 24 blank columns that stand before the text: 4 for the
  // address, 3 for the colon, 16 for the bytes and 1 for the macro mark.
  EXPECT_EQ(0, r.exitCode);
  // Pass 1 listed nothing, so the pass-2 listing goes on below the first page's header.
  EXPECT_EQ(header79 + std::string(24, ' ') + "\n", r.console);
  EXPECT_EQ(0u, r.host.files.count("prog.lst"));
}

TEST(Run, PassTwoListingGetsAPageOfItsOwnOnlyAfterAPassOneListing) {
  std::string page2 = header79;
  page2.replace(page2.find("Page    1"), 9, "Page    2");
  // Address, one byte in a field of sixteen, the macro mark's blank, the text.
  const std::string line = "0000 : 01" + std::string(14, ' ') + " " + " nop\n";
  const std::string summaries = "No errors in pass 2.\nWrote binary from address $0000 through "
                                "$0000.\nTotal size 1 bytes.\n\f";
  // The pass-1 summary is no reason for a new page.
  EXPECT_EQ(header79 + "1 lines read, no errors in pass 1.\n" + line + summaries,
            assemble(" nop\n", {"-l"}).listing());
  // With -p pass 1 lists the line too, so its summary is followed by a form feed and pass 2 starts
  // on page 2.
  EXPECT_EQ(header79 + line + "1 lines read, no errors in pass 1.\n\f" + page2 + line + summaries,
            assemble(" nop\n", {"-p", "-l"}).listing());
}

// A 16-bit counter would show 70000 - 65536 = 4464.
TEST(Run, LineCountsDoNotWrapAt16Bits) {
  test::Result r = assemble(std::string(70000, '\n'), {"-v", "-q"});
  EXPECT_THAT(r.console, HasSubstr("70000 lines read, no errors in pass 1.\n"));
}

TEST(Run, NamingTheListingAsksForAPassTwoListingAndNulWritesNoObject) {
  // NUL works in capitals too: an empty source would otherwise add "No code generated." at the
  // end.
  test::Result r = assemble("", {"-lout.txt", "-oNUL"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.file("out.txt"), ::testing::EndsWith("No errors in pass 2.\n\f"));
}

TEST(Run, SourceThatVanishesBeforePassTwoIsAFileError) {
  test::VanishingHost host;
  host.files["prog.zlk"] = "\n";
  EXPECT_EQ(2, runAssembler(host, {"prog.zlk"}));
  // The console gets only the message, while the listing keeps the pass 1 summary and also tells
  // which step failed.
  EXPECT_EQ(signOn + "ZELK : File not found.\n", host.out);
  EXPECT_THAT(host.files["prog.lst"], ::testing::EndsWith("no errors in pass 1.\n"
                                                          "ZELK : File not found.\n"
                                                          "Error starting pass 2.\n\f"));
}

// A memory host on which one file is given other content once pass 1 has opened it: the
// opening after the given number of openings of that name (a source file is opened once in
// each pass, when it is found, and read from that opening).
class ChangingHost final : public MemoryHost {
public:
  ChangingHost(std::string name, int openings, std::string content)
      : name_(std::move(name)), openings_(openings), content_(std::move(content)) {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    // opened_ advances only when the name matches. With openings_ at 2 the first two openings
    // compare 0 and 1 and see the old content; the third compares 2 and swaps it before opening.
    // Later counts are past 2, so the swap happens once.
    if (name == name_ && opened_++ == openings_)
      files[name] = content_;
    return MemoryHost::openRead(name);
  }

private:
  std::string name_;
  int openings_;
  std::string content_;
  int opened_ = 0;
};

TEST(Run, AFileChangedBetweenThePassesEndsTheRunWithoutAnObject) {
  struct Case {
    const char* what;
    std::string changed;
    int openings;
    std::string content;
  };
  // An object file is opened once more in each pass after the include search found it.
  const Case cases[] = {
      {"the main source, cut short", "prog.zlk", 1, " ldx #later\n"},
      {"the main source, replaced by a longer one", "prog.zlk", 1,
       " ldx #later\n nop\n nop\nlater nop\n include \"inc.zlk\"\n include \"data.bin\"\n"},
      {"an include file", "inc.zlk", 1, " nop\n"},
      {"an object file", "data.bin", 2, "\x01\x02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangingHost host(c.changed, c.openings, c.content);
    host.files["prog.zlk"] =
        " ldx #later\n nop\nlater nop\n include \"inc.zlk\"\n include \"data.bin\"\n";
    host.files["inc.zlk"] = " rts\n rts\n";
    host.files["data.bin"] = "\x01";
    host.files["prog.bin"] = "an earlier object\n";
    EXPECT_EQ(2, runAssembler(host, {"-q", "prog.zlk"}));
    const std::string message = "File " + c.changed + " changed during assembly.\n";
    EXPECT_EQ(message, host.out);
    EXPECT_THAT(host.files["prog.lst"], HasSubstr(message));
    EXPECT_EQ("an earlier object\n", host.files["prog.bin"]);
  }
  // Unchanged files assemble as ever.
  ChangingHost same("prog.zlk", 1, " nop\n");
  same.files["prog.zlk"] = " nop\n";
  EXPECT_EQ(0, runAssembler(same, {"-q", "prog.zlk"}));
  EXPECT_EQ(test::bytes({0x01}), same.files["prog.bin"]);
}

// The real program, run as a user runs it.

TEST(Program, FindsSourcesWithoutRegardToCaseButAnExactNameWins) {
  test::TempDir dir;
  dir.write("prog.zlk", "\n");
  test::Process found = test::runZelk({"-q", "-onul", "PROG"}, dir.path());
  EXPECT_EQ(0, found.exitCode) << found.out;
  EXPECT_TRUE(dir.exists("prog.lst"));

  // The line counts differ so that the verbose output tells which file was read. This needs a file
  // system that distinguishes case; elsewhere the second write would replace the first file.
  dir.write("Two.zlk", "\n\n");
  dir.write("two.zlk", "\n");
  test::Process exact = test::runZelk({"-v", "-q", "-onul", "Two"}, dir.path());
  EXPECT_THAT(exact.out, HasSubstr("2 lines read")) << "Two.zlk is the file named";
  EXPECT_TRUE(dir.exists("two.lst"));

  dir.write("Sub/Deep.ZLK", "\n\n\n");
  test::Process nested = test::runZelk({"-v", "-q", "-onul", "sub/deep"}, dir.path());
  EXPECT_THAT(nested.out, HasSubstr("3 lines read"));
  EXPECT_TRUE(dir.exists("Sub/deep.lst")) << "the directory is matched, the file created as named";
}

TEST(Program, IncludeNamesWithBackslashesFindTheirDirectories) {
  test::TempDir dir;
  // The source holds a single backslash. Both the separator and the case differ from lib/defs.inc,
  // and the byte 07 in the object proves that the file was found.
  dir.write("prog.zlk", " include \"LIB\\DEFS.INC\"\n db value\n");
  dir.write("lib/defs.inc", "value equ 7\n");
  test::Process r = test::runZelk({"-q", "prog"}, dir.path());
  EXPECT_EQ(0, r.exitCode) << r.out;
  EXPECT_EQ("\x07", dir.read("prog.bin"));
}

TEST(Program, AFullDeviceIsAWriteErrorAndIsNotRemoved) {
  test::TempDir dir;
  dir.write("prog.zlk", "\n");
  // On Linux /dev/full can be opened but fails each write for lack of space, so the error comes
  // after the listing was created.
  test::Process full = test::runZelk({"-q", "-l/dev/full", "prog"}, dir.path());
  EXPECT_EQ(2, full.exitCode);
  EXPECT_EQ("Can't write output file /dev/full.\n", full.out);
  struct stat info;
  // A device must outlive the failed run, even though it was named as an output file.
  EXPECT_EQ(0, ::stat("/dev/full", &info));
}

TEST(Program, UsageAndMissingSourceExitCodes) {
  test::TempDir dir;
  EXPECT_EQ(1, test::runZelk({}, dir.path()).exitCode);
  EXPECT_EQ(1, test::runZelk({"?"}, dir.path()).exitCode);
  test::Process missing = test::runZelk({"nothing"}, dir.path());
  EXPECT_EQ(2, missing.exitCode);
  // A name given without an extension is reported with .s.
  EXPECT_EQ("Can't open source file nothing.s.\n", missing.out);
  test::Process noDir = test::runZelk({"-lno/such/dir/x.lst", "nothing"}, dir.path());
  EXPECT_EQ(2, noDir.exitCode);
}

// Progress lines on standard error are written out in batches; on a stream shared with standard
// output they still come between the messages exactly where they were produced.
TEST(Program, ProgressAndMessagesKeepTheirOrderOnOneStream) {
  test::TempDir dir;
  std::string source;
  // 250 lines give progress lines at 100 and 200, with the one bad line between them.
  for (int line = 1; line <= 250; ++line)
    source += line == 150 ? " foo\n" : " nop\n";
  dir.write("prog.zlk", source);
  test::Process apart = test::runZelk({"-onul", "prog"}, dir.path());
  ASSERT_EQ(3, apart.exitCode);
  // 2>&1 makes both streams share one open file, so the bytes lie in it in the order they were
  // written.
  std::string command = "cd '" + dir.path() + "' && '" + ZELK_BINARY + "' -onul prog >both 2>&1";
  ASSERT_EQ(3, WEXITSTATUS(std::system(command.c_str())));
  std::string both = dir.read("both");
  // Taking the progress lines out leaves standard output as it is when written apart.
  std::string progress;
  std::string messages = both;
  // Cuts out each piece from "Reading line" through its carriage return, gathering the pieces in
  // order; what remains should be standard output alone.
  for (std::size_t at; (at = messages.find("Reading line")) != std::string::npos;) {
    std::size_t end = messages.find('\r', at) + 1;
    progress += messages.substr(at, end - at);
    messages.erase(at, end - at);
  }
  EXPECT_EQ(apart.out, messages);
  EXPECT_EQ(apart.err, progress);
  // The message about line 150 comes after the progress line of line 100 and before the one of
  // line 200, in each pass that reports it.
  std::size_t error = both.find("foo");
  ASSERT_NE(std::string::npos, error);
  // find gives the first match, so these comparisons look at the earliest message and the earliest
  // progress lines.
  EXPECT_LT(both.find("Reading line   100\r"), error);
  EXPECT_GT(both.find("Reading line   200\r"), error);
}

TEST(Program, UncreatableListingIsReported) {
  test::TempDir dir;
  dir.write("prog.zlk", "\n");
  test::Process r = test::runZelk({"-q", "-lmissing/dir/x.lst", "prog"}, dir.path());
  EXPECT_EQ(2, r.exitCode);
  // The directory is missing, so opening already fails and the message says "create", where a full
  // device gives "write".
  EXPECT_EQ("Can't create output file missing/dir/x.lst.\n", r.out);
}

TEST(Program, GnuDiagnosticsNameTheFilesAsOnDisk) {
  test::TempDir dir;
  dir.write("My Project/Src/Main.ZLK", " nop\n  foo 1\n");
  test::Process r =
      test::runZelk({"-q", "--diagnostics=gnu", "my project/src/main.zlk"}, dir.path());
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("My Project/Src/Main.ZLK:2:3: error: unknown mnemonic 'foo'\n  foo 1\n  ^~~\n", r.err);
  EXPECT_EQ("2 lines read, 1 error in pass 1.\n", r.out);
}

} // namespace
} // namespace zelk
