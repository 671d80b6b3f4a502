// Errors in the form of GNU tools (--diagnostics=gnu) on standard error, their colours
// (--color), and the limit on errors (--max-errors); the listing keeps the classic texts.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;
using test::runInMemory;
using ::testing::HasSubstr;

// The runs that compare the whole of r.progress use -q, because without it the "Reading line"
// counter is written there too.
const std::vector<std::string> gnu = {"-q", "--diagnostics=gnu"};

TEST(GnuDiagnostics, AnErrorNamesFileLineAndTheMarkersColumn) {
  test::Result r = assemble(" nop\n  foo 1\n\tldaa\t#300\n\tfoo\t1\n", gnu);
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("prog.zlk:2:3: error: unknown mnemonic 'foo'\n"
            "  foo 1\n"
            "  ^~~\n"
            "prog.zlk:3:7: error: Value not within allowed range\n"
            "\tldaa\t#300\n"
            "\t    \t^~~~\n"
            "prog.zlk:4:2: error: unknown mnemonic 'foo'\n"
            "\tfoo\t1\n"
            "\t^~~\n",
            r.progress);
  // The console keeps everything but the messages; the listing keeps them as they are.
  EXPECT_EQ("4 lines read, 3 errors in pass 1.\n", r.console);
  EXPECT_THAT(r.listing(), HasSubstr("2:  foo<< 1\n\"prog.zlk\",2 : Invalid mnemonic.\n"
                                     "3:\tldaa\t#300\n\"prog.zlk\",3 : Value not within allowed "
                                     "range.\n4:\tfoo<<\t1\n\"prog.zlk\",4 : Invalid mnemonic.\n"));
}

// Columns count characters of the file's line: a UTF-8 character is one, and a later piece of a
// line longer than 251 characters goes on from the piece before (before, columns were bytes of
// the piece). The caret stands under its character of the piece shown.
TEST(GnuDiagnostics, ColumnsCountCharactersOfTheFilesLine) {
  const std::string longLine = " nop " + std::string(246, '0') + " x@\n";
  test::Result r = assemble(" fcc \"\xc3\xa9\xe2\x82\xac\"  foo\n" + longLine, gnu);
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.progress, HasSubstr("prog.zlk:1:12: error: undefined label 'foo'\n"
                                    " fcc \"\xc3\xa9\xe2\x82\xac\"  foo\n"
                                    "           ^~~\n"));
  EXPECT_THAT(r.progress,
              HasSubstr("prog.zlk:2:254: error: Expecting label or opcode\n x@\n  ^\n"));
}

// main.zlk includes a.zlk, which defines m and includes b.zlk, which expands m.
TEST(GnuDiagnostics, IncludeChainsAndMacroExpansions) {
  test::Result r = runInMemory({"-q", "--diagnostics=gnu", "main.zlk"},
                               {{"main.zlk", " nop\n include \"a.zlk\"\n"},
                                {"a.zlk", "m macro\n bogus\n endm\n include \"b.zlk\"\n"},
                                {"b.zlk", " m\n foo\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("a.zlk:2:2: error: unknown mnemonic 'bogus'\n"
            " bogus\n"
            " ^~~~~\n"
            "In file included from a.zlk:4,\n"
            "                 from main.zlk:2:\n"
            "b.zlk:1:1: note: in expansion of macro 'm'\n"
            "b.zlk:2:2: error: unknown mnemonic 'foo'\n"
            " foo\n"
            " ^~~\n",
            r.progress);
  EXPECT_THAT(r.listing("main.lst"),
              HasSubstr("1: bogus<<\n\"b.zlk\",1 (m) : Invalid mnemonic.\n"));
}

// Macros inside macros note every expansion; a macro that an expansion defined has no lines of
// its own, so its error stands at the line that expanded it.
TEST(GnuDiagnostics, NestedExpansionsAndMacrosDefinedByMacros) {
  test::Result nested = assemble("inner macro\n foo\n endm\nouter macro\n nop\n inner\n endm\n"
                                 " outer\n",
                                 gnu);
  EXPECT_EQ("prog.zlk:2:2: error: unknown mnemonic 'foo'\n"
            " foo\n"
            " ^~~\n"
            "prog.zlk:6:1: note: in expansion of macro 'inner'\n"
            "prog.zlk:8:1: note: in expansion of macro 'outer'\n",
            nested.progress);

  // maker's body ends at the first endm: it defines made, whose body ends with the expansion.
  test::Result defined =
      assemble("maker macro\nmade macro\n foo\n endm\n endm\n maker\n made\n", gnu);
  EXPECT_THAT(defined.progress, ::testing::EndsWith("prog.zlk:7:1: error: unknown mnemonic 'foo'\n"
                                                    "prog.zlk:7:1: note: in expansion of macro "
                                                    "'made'\n"));
}

// An if left open at the end of the source stands at its own line, with a note at each if
// around it, those opened in skipped text and in included files too; closed ones are
// forgotten. The listing keeps the classic text.
TEST(GnuDiagnostics, AnIfLeftOpenIsShownWhereItWasOpened) {
  test::Result r = runInMemory({"-q", "--diagnostics=gnu", "main.zlk"},
                               {{"main.zlk", " if 1\n if 1\n endif\n if 0\n include \"a.zlk\"\n"
                                             " if 1\n nop\n"},
                                {"a.zlk", " if 1\n endif\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("main.zlk:6:1: error: If without endif\n"
            " if 1\n"
            "^\n"
            "main.zlk:4:1: note: enclosing if opened here\n"
            "main.zlk:1:1: note: enclosing if opened here\n",
            r.progress);
  EXPECT_THAT(r.listing("main.lst"), HasSubstr("ZELK : If without endif.\n"));
  test::Result included =
      runInMemory({"-q", "--diagnostics=gnu", "main.zlk"},
                  {{"main.zlk", " include \"a.zlk\"\n nop\n"}, {"a.zlk", " nop\n if 1\n"}});
  EXPECT_EQ("In file included from main.zlk:1:\na.zlk:2:1: error: If without endif\n if 1\n^\n",
            included.progress);
}

TEST(GnuDiagnostics, UndefinedLabelsAtTheirFirstUse) {
  test::Result r = assemble(" include \"defs.zlk\"\n jmp later\n", gnu, "prog.zlk",
                            {{"defs.zlk", " nop\n ldaa one\n ldaa one\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("prog.zlk:2:6: error: undefined label 'later'\n"
            " jmp later\n"
            "     ^~~~~\n"
            "defs.zlk:2:7: error: undefined label 'one'\n"
            " ldaa one\n"
            "      ^~~\n",
            r.progress);
  EXPECT_EQ("5 lines read, 2 errors in pass 1.\n", r.console);
  EXPECT_THAT(r.listing(), HasSubstr("File prog.zlk, Line 2 : Undefined label later\n"
                                     "File prog.zlk, Line 1 : Undefined label one\n"));
}

// Files are named as they are found on disk, in their own case, not as the classic form puts
// the main file (in lower case) or as the include line spells them.
TEST(GnuDiagnostics, FilesAreNamedAsFoundOnDisk) {
  test::Result r = runInMemory({"-q", "--diagnostics=gnu", "prog.zlk"},
                               {{"Prog.ZLK", " include \"LIB.inc\"\n"}, {"lib.INC", "  foo\n"}});
  EXPECT_EQ("In file included from Prog.ZLK:1:\n"
            "lib.INC:1:3: error: unknown mnemonic 'foo'\n"
            "  foo\n"
            "  ^~~\n",
            r.progress);
  EXPECT_THAT(r.listing(), HasSubstr("\"LIB.inc\",1 : Invalid mnemonic.\n"));
}

TEST(GnuDiagnostics, ColoursAsGnuToolsShowThem) {
  test::Result r = assemble("  foo 1\n", {"-q", "--diagnostics=gnu", "--color=always"});
  EXPECT_EQ("\033[01m\033[Kprog.zlk:1:3:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[K"
            "unknown mnemonic 'foo'\n"
            "  foo 1\n"
            "  \033[01;32m\033[K^~~\033[m\033[K\n",
            r.progress);

  // auto: a terminal that shows colours, TERM not dumb, NO_COLOR not set.
  struct Case {
    bool terminal;
    std::map<std::string, std::string> environment;
    bool coloured;
  };
  const Case cases[] = {
      {true, {{"TERM", "xterm"}}, true},
      {true, {}, true},
      {false, {{"TERM", "xterm"}}, false},
      {true, {{"TERM", "dumb"}}, false},
      {true, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment) + (c.terminal ? " terminal" : ""));
    for (const char* choice : {"--color=auto", "--color=never"}) {
      MemoryHost host;
      host.files["prog.zlk"] = "  foo 1\n";
      host.errTerminal = c.terminal;
      host.variables = c.environment;
      EXPECT_EQ(3, runAssembler(host, {"-q", "--diagnostics=gnu", choice, "prog.zlk"}));
      bool auto_ = std::string(choice) == "--color=auto";
      EXPECT_EQ(auto_ && c.coloured, host.err.find('\033') != std::string::npos);
    }
  }
  // Colours belong to the GNU form only.
  test::Result classic = assemble("  foo 1\n", {"-q", "--color=always"});
  EXPECT_EQ("", classic.progress);
  EXPECT_EQ("1:  foo<< 1\n\"prog.zlk\",1 : Invalid mnemonic.\n1 lines read, 1 error in pass 1.\n",
            classic.console);
}

TEST(GnuDiagnostics, AListingOnStandardOutputKeepsTheClassicTexts) {
  test::Result r = assemble("  foo 1\n", {"-q", "--diagnostics=gnu", "-l-"});
  EXPECT_THAT(r.console, HasSubstr("\n1:  foo<< 1\n\"prog.zlk\",1 : Invalid mnemonic.\n"));
  EXPECT_EQ("prog.zlk:1:3: error: unknown mnemonic 'foo'\n  foo 1\n  ^~~\n", r.progress);
}

TEST(GnuDiagnostics, AMessageAfterAProgressLineStartsALineOfItsOwn) {
  std::string source;
  for (int line = 0; line < 150; ++line)
    source += " nop\n";
  test::Result r = assemble(source + " foo\n", {"--diagnostics=gnu"});
  EXPECT_EQ("Reading line   100\r\nprog.zlk:151:2: error: unknown mnemonic 'foo'\n foo\n ^~~\n",
            r.progress);
}

TEST(MaxErrors, TheRunStopsAtTheLimitAndSaysSoOnce) {
  const std::string source = " foo\n bar\n baz\n";
  test::Result classic = assemble(source, {"-q", "--max-errors=2"});
  EXPECT_EQ(3, classic.exitCode);
  const std::string stopped = "1: foo<<\n\"prog.zlk\",1 : Invalid mnemonic.\n"
                              "2: bar<<\n\"prog.zlk\",2 : Invalid mnemonic.\n"
                              "ZELK : Assembly stopped after 2 errors.\n";
  EXPECT_EQ(stopped, classic.console);
  EXPECT_THAT(classic.listing(), ::testing::EndsWith(stopped));

  test::Result one = assemble(source, {"-q", "--max-errors", "1"});
  EXPECT_THAT(one.console, ::testing::EndsWith("ZELK : Assembly stopped after 1 error.\n"));

  test::Result gnuForm = assemble(source, {"-q", "--diagnostics=gnu", "--max-errors=2"});
  EXPECT_EQ(3, gnuForm.exitCode);
  EXPECT_EQ("", gnuForm.console);
  EXPECT_THAT(gnuForm.progress, ::testing::EndsWith(" bar\n ^~~\n"
                                                    "zelk: fatal error: Assembly stopped after 2 "
                                                    "errors\n"));
  EXPECT_THAT(gnuForm.listing(), ::testing::EndsWith(stopped));

  // Undefined labels count; 0 and a limit above the count stop nothing.
  test::Result undefined = assemble(" db a,b,c\n", {"-q", "--max-errors=2"});
  EXPECT_EQ("File prog.zlk, Line 1 : Undefined label a\nFile prog.zlk, Line 1 : Undefined label "
            "b\nZELK : Assembly stopped after 2 errors.\n",
            undefined.console);
  for (const char* limit : {"--max-errors=0", "--max-errors=4"}) {
    SCOPED_TRACE(limit);
    test::Result all = assemble(source, {"-q", limit});
    EXPECT_THAT(all.console, ::testing::EndsWith("3 lines read, 3 errors in pass 1.\n"));
  }
}

} // namespace
} // namespace zelk

namespace zelk {
namespace {

// The GNU form names the subject of a message, spans it, and says what may put it right.
TEST(GnuDiagnostics, MessagesNameTheirSubject) {
  struct Case {
    const char* source;
    std::vector<std::string> options;
    std::string progress;
  };
  const Case cases[] = {
      {"loop nop\n nop\nloop nop\n",
       {},
       "prog.zlk:3:1: error: redefinition of label 'loop'\nloop nop\n^~~~\n"
       "prog.zlk:1:1: note: first defined here\nloop nop\n^~~~\n"},
      {"start nop\n bra strat\n",
       {},
       "prog.zlk:2:6: error: undefined label 'strat'; did you mean 'start'?\n bra strat\n"
       "     ^~~~~\n"},
      {" ldd #1\n",
       {},
       "prog.zlk:1:2: error: unknown mnemonic 'ldd'; it is a 6801 instruction: assemble with -x\n"
       " ldd #1\n ^~~\n"},
      {" ldaz #1\n",
       {},
       "prog.zlk:1:2: error: unknown mnemonic 'ldaz'; did you mean 'ldaa'?\n"
       " ldaz #1\n ^~~~\n"},
      // The labels the missing file would have defined raise no more errors.
      {" include \"io.inc\"\n jsr putc\n ldaa #port\n putstr\n",
       {"-Ilib", "-Iinc/"},
       "prog.zlk:1:10: error: include file 'io.inc' not found; tried io.inc, lib/io.inc, "
       "inc/io.inc and the including file's directory\n include \"io.inc\"\n         ^~~~~~~~\n"
       "zelk: note: errors that the missing include file may explain are not shown\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> options = {"-q", "--diagnostics=gnu"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    test::Result r = assemble(c.source, options);
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ(c.progress, r.progress);
  }
}

// In the classic form a hint is one more console line after the message, never in the listing.
TEST(Hints, ASixEightZeroOneMnemonicWithoutX) {
  test::Result r = assemble(" nop\n ldd #1\n", {"-q"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("2: ldd #1\n\"prog.zlk\",2 : Syntax error.\n"
            "ldd is a 6801 instruction: assemble with -x.\n"
            "2 lines read, 1 error in pass 1.\n",
            r.console);
  EXPECT_THAT(r.listing(), ::testing::Not(HasSubstr("6801 instruction")));
}

TEST(Hints, AValueWrittenApartFromItsOption) {
  struct Case {
    std::vector<std::string> arguments;
    const char* hint;
  };
  const Case cases[] = {
      {{"-o", "out.s19", "prog.zlk"},
       "The value of -o is written in the same argument: -oout.s19.\n"},
      {{"prog.zlk", "-I", "lib"}, "The value of -I is written in the same argument: -Ilib.\n"},
      {{"-D", "FOO", "prog.zlk"}, "The value of -D is written in the same argument: -DFOO.\n"},
      {{"prog.zlk", "other.zlk"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    test::Result r = test::runInMemory(c.arguments, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(std::string("Only one input file can be specified.\n") + c.hint, r.console);
  }
}

} // namespace
} // namespace zelk
