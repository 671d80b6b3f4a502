// ZELK with the tools around it, the real ones from Debian: GNU make reading the dependency
// file; vim, Emacs and (for VS Code's problem matchers) node reading its messages with the
// files of contrib/. A test whose tool is not installed says so and is skipped (.ci/run
// installs them).
#include "support.h"

#include "dispatch/opcode_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// Gives the files the modification time of a moment seconds ago, so that make's comparisons
// never meet a file from the future.
void setAge(const test::TempDir& dir, const std::vector<std::string>& names, int seconds) {
  fs::file_time_type moment = fs::file_time_type::clock::now() - std::chrono::seconds(seconds);
  for (const std::string& name : names)
    fs::last_write_time(dir / name, moment);
}

// A run of make in dir; whether it ran zelk shows in its echo of the recipe.
struct MakeRun {
  int exitCode;
  bool assembled;
  std::string output;
};

MakeRun make(const test::TempDir& dir) {
  test::Process run = test::runProgram({"make", "--no-print-directory"}, dir.path());
  return {run.exitCode, run.out.find("--deps") != std::string::npos, run.out + run.err};
}

TEST(Make, RebuildsWhatAnIncludeChangesAndGoesOnWhenOneIsDeleted) {
  test::TempDir dir;
  dir.write("Makefile", std::string("prog.s19: prog.zlk\n\t") + ZELK_BINARY +
                            " -q -s --deps prog.d prog.zlk\n-include prog.d\n");
  dir.write("prog.zlk", " include \"my defs.zlk\"\n include \"data.bin\"\n db value\n");
  dir.write("my defs.zlk", "value equ 1\n");
  dir.write("data.bin", "\x02");
  MakeRun first = make(dir);
  if (first.exitCode == -1)
    GTEST_SKIP() << "make is not installed (Debian: make); the dependency file was not tried";
  ASSERT_EQ(0, first.exitCode) << first.output;
  ASSERT_TRUE(first.assembled) << first.output;
  EXPECT_EQ("S10500000201F7\n", dir.read("prog.s19").substr(0, 15));

  const std::vector<std::string> sources = {"prog.zlk", "my defs.zlk", "data.bin"};
  const std::vector<std::string> outputs = {"prog.s19", "prog.lst", "prog.d"};
  setAge(dir, sources, 100);
  setAge(dir, outputs, 50);
  MakeRun untouched = make(dir);
  EXPECT_EQ(0, untouched.exitCode);
  EXPECT_FALSE(untouched.assembled) << untouched.output;

  // An included source file, with a blank in its name, and an included object file.
  for (const char* changed : {"my defs.zlk", "data.bin"}) {
    SCOPED_TRACE(changed);
    setAge(dir, sources, 100);
    setAge(dir, outputs, 50);
    setAge(dir, {changed}, 10);
    MakeRun rebuilt = make(dir);
    EXPECT_EQ(0, rebuilt.exitCode) << rebuilt.output;
    EXPECT_TRUE(rebuilt.assembled) << rebuilt.output;
  }

  // The include is deleted from the source and from the disk: its empty rule keeps make going.
  // (The outputs are made older first: written in the same tick of the file system's clock,
  // the edited source would not look newer.)
  setAge(dir, outputs, 50);
  dir.write("prog.zlk", " include \"data.bin\"\n db 7\n");
  fs::remove(dir / "my defs.zlk");
  MakeRun afterDeletion = make(dir);
  EXPECT_EQ(0, afterDeletion.exitCode) << afterDeletion.output;
  EXPECT_TRUE(afterDeletion.assembled);
  EXPECT_THAT(afterDeletion.output, Not(HasSubstr("No rule")));
  EXPECT_THAT(dir.read("prog.d"), Not(HasSubstr("defs")));

  // A run that fails leaves no rule that calls the object up to date: make tries again.
  setAge(dir, outputs, 50);
  dir.write("prog.zlk", " include \"data.bin\"\n foo\n");
  EXPECT_NE(0, make(dir).exitCode);
  MakeRun again = make(dir);
  EXPECT_NE(0, again.exitCode);
  EXPECT_TRUE(again.assembled) << again.output;
}

// Include names with the characters make reads specially, where make has an escape for them:
// make finds each file, rebuilds when one changes, and goes on when one is deleted.
TEST(Make, ReadsIncludeNamesWithItsSpecialCharacters) {
  const std::vector<std::string> names = {"c:defs.zlk", "50%.zlk",  "back\\#.zlk",
                                          "cost$.zlk",  "no#1.zlk", "out:put.zlk"};
  test::TempDir dir;
  std::string source;
  for (const std::string& name : names) {
    dir.write(name, " nop\n");
    source += " include \"" + name + "\"\n";
  }
  dir.write("prog.zlk", source);
  dir.write("Makefile", std::string("prog.s19: prog.zlk\n\t") + ZELK_BINARY +
                            " -q -s --deps prog.d prog.zlk\n-include prog.d\n");
  MakeRun first = make(dir);
  if (first.exitCode == -1)
    GTEST_SKIP() << "make is not installed (Debian: make); the dependency file was not tried";
  ASSERT_EQ(0, first.exitCode) << first.output;
  ASSERT_TRUE(first.assembled);
  std::vector<std::string> sources = names;
  sources.push_back("prog.zlk");
  const std::vector<std::string> outputs = {"prog.s19", "prog.lst", "prog.d"};
  for (const std::string& changed : names) {
    SCOPED_TRACE(changed);
    setAge(dir, sources, 100);
    setAge(dir, outputs, 50);
    MakeRun untouched = make(dir);
    EXPECT_EQ(0, untouched.exitCode) << untouched.output << dir.read("prog.d");
    EXPECT_FALSE(untouched.assembled) << untouched.output;
    setAge(dir, {changed}, 10);
    MakeRun rebuilt = make(dir);
    EXPECT_EQ(0, rebuilt.exitCode) << rebuilt.output;
    EXPECT_TRUE(rebuilt.assembled) << rebuilt.output;
  }
  setAge(dir, outputs, 50);
  dir.write("prog.zlk", " nop\n");
  for (const std::string& name : names)
    fs::remove(dir / name);
  MakeRun afterDeletion = make(dir);
  EXPECT_EQ(0, afterDeletion.exitCode) << afterDeletion.output;
  EXPECT_TRUE(afterDeletion.assembled);
}

// prog.zlk includes "my lib/defs.zlk" (a blank in its name), which defines m and expands it,
// with an error in its body, and uses a label that is never defined; prog.zlk has an error of
// its own and 121 lines, so that a progress line stands before the undefined labels. The log of
// a run in each form holds standard output and standard error as a terminal shows them.
class Editors : public ::testing::Test {
protected:
  void SetUp() override {
    std::string source = " include \"my lib/defs.zlk\"\n  foo 1\n";
    for (int line = 3; line <= 120; ++line)
      source += " nop\n";
    dir.write("prog.zlk", source + " jmp later\n");
    dir.write("my lib/defs.zlk", "m macro\n bogus\n endm\n m\n ldaa one\n");
    for (const auto& [log, options] :
         {std::pair{"classic.log", ""}, std::pair{"gnu.log", " --diagnostics=gnu"}}) {
      std::string command = std::string(ZELK_BINARY) + options + " prog.zlk > " + log + " 2>&1";
      ASSERT_EQ(3, test::runProgram({"sh", "-c", command}, dir.path()).exitCode);
    }
  }

  // The lines of a file the tool wrote; empty when there is none.
  std::vector<std::string> linesOf(const std::string& name) const {
    std::istringstream text(dir.read(name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    return lines;
  }

  test::TempDir dir;
  const std::string contrib = std::string(ZELK_SOURCE_DIR) + "/contrib";
  const std::string helpers = std::string(ZELK_SOURCE_DIR) + "/tests/editors";
};

// vim's quickfix list after :compiler zelk and :cgetfile, each valid entry as
// file|line|column|type|text.
TEST_F(Editors, VimQuickfixListsEveryMessageOfBothForms) {
  const std::vector<std::string> expected[] = {
      {"my lib/defs.zlk|4|0||Invalid mnemonic", "prog.zlk|2|0||Invalid mnemonic",
       "prog.zlk|121|0||Undefined label later", "prog.zlk|1|0||Undefined label one"},
      {"my lib/defs.zlk|2|2|e|unknown mnemonic 'bogus'",
       "my lib/defs.zlk|4|1|n|in expansion of macro 'm'", "prog.zlk|2|3|e|unknown mnemonic 'foo'",
       "prog.zlk|121|6|e|undefined label 'later'", "my lib/defs.zlk|5|7|e|undefined label 'one'"},
  };
  const char* logs[] = {"classic", "gnu"};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(logs[form]);
    std::string log = std::string(logs[form]) + ".log";
    std::string out = std::string(logs[form]) + ".vim";
    test::Process vim = test::runProgram(
        {"vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "set rtp^=" + contrib + "/vim", "-c",
         "compiler zelk", "-c", "cgetfile " + log, "-c",
         "call writefile(map(filter(getqflist(), 'v:val.valid'), 'bufname(v:val.bufnr).\"|\"."
         "v:val.lnum.\"|\".v:val.col.\"|\".v:val.type.\"|\".v:val.text'), '" +
             out + "')",
         "-c", "qa!"},
        dir.path());
    if (vim.exitCode == -1)
      GTEST_SKIP() << "vim is not installed (Debian: vim); the compiler plugin was not tried";
    EXPECT_EQ(0, vim.exitCode) << vim.out << vim.err;
    EXPECT_EQ(expected[form], linesOf(out));
  }
}

// Every message that compilation mode finds, as file|line|column|type (2 an error, 0 a note or
// an include line).
TEST_F(Editors, EmacsCompilationModeFindsEveryMessageOfBothForms) {
  const std::vector<std::string> expected[] = {
      {"my lib/defs.zlk|4|nil|2", "prog.zlk|2|nil|2", "prog.zlk|121|nil|2", "prog.zlk|1|nil|2"},
      {"my lib/defs.zlk|2|2|2", "prog.zlk|1|nil|0", "my lib/defs.zlk|4|1|0", "prog.zlk|2|3|2",
       "prog.zlk|121|6|2", "my lib/defs.zlk|5|7|2"},
  };
  const char* logs[] = {"classic", "gnu"};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(logs[form]);
    std::string log = std::string(logs[form]) + ".log";
    std::string out = std::string(logs[form]) + ".emacs";
    test::Process emacs = test::runProgram({"emacs", "--batch", "-Q", "-L", contrib + "/emacs",
                                            "-l", helpers + "/compilation_errors.el", "--eval",
                                            "(zelk-test-list \"" + log + "\" \"" + out + "\")"},
                                           dir.path());
    if (emacs.exitCode == -1)
      GTEST_SKIP() << "emacs is not installed (Debian: emacs-nox); zelk.el was not tried";
    EXPECT_EQ(0, emacs.exitCode) << emacs.out << emacs.err;
    EXPECT_EQ(expected[form], linesOf(out));
  }
}

// vim's file type of an .inc file: ZELK's when it looks like ZELK source or a .zlk file beside it
// includes it; another one (POV-Ray's) keeps what vim makes of it.
TEST(Vim, IncludeFilesAreZelksWhenTheyLookLikeItOrAZelkFileIncludesThem) {
  test::TempDir dir;
  dir.write("lib/m6800.inc",
            test::runProgram({"cat", "examples/lib/m6800.inc"}, ZELK_SOURCE_DIR).out);
  dir.write("lib/scene.inc", "#declare Ball = sphere { <0, 0, 0>, 1 }\n#include \"colors.inc\"\n");
  dir.write("lib/table.inc", "\thello\n\tworld\n");
  dir.write("lib/main.zlk", " include \"table.inc\"\n nop\n");
  dir.write("other/table.inc", "\thello\n\tworld\n");
  const std::pair<const char*, bool> cases[] = {{"lib/m6800.inc", true},
                                                {"lib/scene.inc", false},
                                                {"lib/table.inc", true},
                                                {"other/table.inc", false}};
  for (const auto& [file, zelk] : cases) {
    SCOPED_TRACE(file);
    test::Process vim =
        test::runProgram({"vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-c",
                          "set rtp^=" + std::string(ZELK_SOURCE_DIR) + "/contrib/vim", "-c",
                          "filetype on", "-c", std::string("edit ") + file, "-c",
                          "call writefile([&filetype], 'filetype.out')", "-c", "qa!"},
                         dir.path());
    if (vim.exitCode == -1)
      GTEST_SKIP() << "vim is not installed (Debian: vim); the file type detection was not tried";
    EXPECT_EQ(zelk, dir.read("filetype.out") == "zelk\n") << dir.read("filetype.out");
  }
}

// M-x compile runs zelk on a terminal, where --color=auto colours the GNU form: zelk.el turns
// the colours into faces, leaving no escape sequence in the buffer, and every message is found.
TEST_F(Editors, EmacsCompileHandlesTheColoursOfATerminal) {
  test::Process emacs =
      test::runProgram({"emacs", "--batch", "-Q", "-L", contrib + "/emacs", "-l",
                        helpers + "/compilation_errors.el", "--eval",
                        "(zelk-test-compile \"" + std::string(ZELK_BINARY) +
                            " -q --diagnostics=gnu prog.zlk\" \"compile.emacs\")"},
                       dir.path(), {"TERM=xterm"});
  if (emacs.exitCode == -1)
    GTEST_SKIP() << "emacs is not installed (Debian: emacs-nox); zelk.el was not tried";
  EXPECT_EQ(0, emacs.exitCode) << emacs.out << emacs.err;
  const std::vector<std::string> expected = {"my lib/defs.zlk|2|2|2", "prog.zlk|1|nil|0",
                                             "my lib/defs.zlk|4|1|0", "prog.zlk|2|3|2",
                                             "prog.zlk|121|6|2",      "my lib/defs.zlk|5|7|2"};
  EXPECT_EQ(expected, linesOf("compile.emacs"));
}

// The problem matchers of contrib/vscode/tasks.json, applied by node as VS Code applies them:
// file|line|column|severity|message.
TEST_F(Editors, VsCodeProblemMatchersFindEveryMessageOfBothForms) {
  const std::string expected[] = {
      "my lib/defs.zlk|4||error|Invalid mnemonic\n"
      "prog.zlk|2||error|Invalid mnemonic\n"
      "prog.zlk|121||error|Undefined label later\n"
      "prog.zlk|1||error|Undefined label one\n",
      "my lib/defs.zlk|2|2|error|unknown mnemonic 'bogus'\n"
      "my lib/defs.zlk|4|1|info|in expansion of macro 'm'\n"
      "prog.zlk|2|3|error|unknown mnemonic 'foo'\n"
      "prog.zlk|121|6|error|undefined label 'later'\n"
      "my lib/defs.zlk|5|7|error|undefined label 'one'\n",
  };
  const char* logs[] = {"classic.log", "gnu.log"};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(logs[form]);
    test::Process node = test::runProgram(
        {"node", helpers + "/vscode_matchers.js", contrib + "/vscode/tasks.json", logs[form]},
        dir.path());
    if (node.exitCode == -1)
      GTEST_SKIP() << "node is not installed (Debian: nodejs); the matchers were not tried";
    EXPECT_EQ(0, node.exitCode) << node.err;
    EXPECT_EQ(expected[form], node.out);
  }
}

// A warning (zelk -W) is found as a warning by each editor.
TEST_F(Editors, EachFindsWarningsAsWarnings) {
  dir.write("warn.zlk", " nop\n ldaa <$1234\n");
  ASSERT_EQ(0, test::runProgram({"sh", "-c",
                                 std::string(ZELK_BINARY) +
                                     " -q -Wtruncated --diagnostics=gnu warn.zlk > warn.log 2>&1"},
                                dir.path())
                   .exitCode);
  test::Process vim = test::runProgram(
      {"vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "set rtp^=" + contrib + "/vim", "-c",
       "compiler zelk", "-c", "cgetfile warn.log", "-c",
       "call writefile(map(filter(getqflist(), 'v:val.valid'), 'v:val.lnum.\"|\".v:val.type'), "
       "'warn.vim')",
       "-c", "qa!"},
      dir.path());
  if (vim.exitCode != -1) {
    EXPECT_EQ(std::vector<std::string>{"2|w"}, linesOf("warn.vim"));
  }
  test::Process emacs = test::runProgram({"emacs", "--batch", "-Q", "-L", contrib + "/emacs", "-l",
                                          helpers + "/compilation_errors.el", "--eval",
                                          "(zelk-test-list \"warn.log\" \"warn.emacs\")"},
                                         dir.path());
  if (emacs.exitCode != -1) {
    EXPECT_EQ(std::vector<std::string>{"warn.zlk|2|7|1"}, linesOf("warn.emacs"));
  }
  test::Process node = test::runProgram(
      {"node", helpers + "/vscode_matchers.js", contrib + "/vscode/tasks.json", "warn.log"},
      dir.path());
  if (node.exitCode != -1) {
    EXPECT_EQ("warn.zlk|2|7|warning|address $1234 cut to $34 to fit the direct form "
              "[-Wtruncated]\n",
              node.out);
  }
  if (vim.exitCode == -1 || emacs.exitCode == -1 || node.exitCode == -1)
    GTEST_SKIP() << "vim, emacs or node is not installed; not every editor was tried";
}

// The syntax file names every mnemonic and directive of the instruction table, each in its group.
TEST(VimSyntax, NamesEveryRowOfTheInstructionTable) {
  std::ifstream file(std::string(ZELK_SOURCE_DIR) + "/contrib/vim/syntax/zelk.vim");
  ASSERT_TRUE(file);
  std::map<std::string, std::set<std::string>> groups;
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    std::string syn, keyword, group;
    words >> syn >> keyword >> group;
    if (syn != "syn" || keyword != "keyword")
      continue;
    for (std::string word; words >> word;)
      groups[group].insert(word);
  }
  std::size_t named = 0;
  for (const OpcodeEntry& row : namedOpcodeRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(1u, groups[row.cycles != 0 ? "zelkInstruction" : "zelkDirective"].count(row.name));
    ++named;
  }
  EXPECT_EQ(named, groups["zelkInstruction"].size() + groups["zelkDirective"].size());
}

// vim shows a source with the syntax file: the group at each place of a small source.
TEST(VimSyntax, HighlightsTheSourceLanguage) {
  test::TempDir dir;
  dir.write("sample.zlk", "start   ldaa    #$10    ; load\n"
                          "* a comment line\n"
                          "        db      \"a\\n\", 'b', %101, @17, 16#ff\n"
                          "        ldx     0,x\n");
  struct Place {
    int line;
    int column;
    const char* group;
  };
  const Place places[] = {
      {1, 1, "zelkLabel"},       {1, 9, "zelkInstruction"}, {1, 18, "zelkNumber"},
      {1, 25, "zelkComment"},    {2, 1, "zelkComment"},     {3, 9, "zelkDirective"},
      {3, 17, "zelkString"},     {3, 19, "zelkEscape"},     {3, 24, "zelkString"},
      {3, 29, "zelkNumber"},     {3, 35, "zelkNumber"},     {3, 40, "zelkNumber"},
      {4, 9, "zelkInstruction"}, {4, 17, "zelkNumber"},     {4, 19, "zelkKeyword"},
  };
  std::string list = "[";
  for (const Place& place : places)
    list += formatText("[%d,%d],", place.line, place.column);
  list += "]";
  test::Process vim =
      test::runProgram({"vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-c",
                        "set rtp^=" + std::string(ZELK_SOURCE_DIR) + "/contrib/vim", "-c",
                        "filetype on", "-c", "syntax on", "-c", "edit sample.zlk", "-c",
                        "call writefile([&ft] + map(" + list +
                            ", 'synIDattr(synID(v:val[0], v:val[1], 1), \"name\")'), 'groups')",
                        "-c", "qa!"},
                       dir.path());
  if (vim.exitCode == -1)
    GTEST_SKIP() << "vim is not installed (Debian: vim); the syntax file was not tried";
  std::string expected = "zelk\n";
  for (const Place& place : places)
    expected += std::string(place.group) + "\n";
  EXPECT_EQ(expected, dir.read("groups"));
}

} // namespace
} // namespace zelk
