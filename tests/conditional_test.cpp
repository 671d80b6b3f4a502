// Conditional assembly in whole sources: which lines are assembled, how blocks nest in assembled
// and skipped text, in include files and macro expansions, and the errors of the blocks.
#include "support.h"

#include "core/assembler.h"
#include "driver/statement.h"
#include "source/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

using test::assemble;
using test::bytes;
using test::codeLine;
using test::pageHeader;
using test::textLine;
using ::testing::HasSubstr;
using ::testing::Not;

std::string repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += line;
  return text;
}

TEST(Conditional, BlocksSelectTheAssembledParts) {
  test::expectObjects({
      // Only the else part of a false block.
      {" if 0\n db 1\n else\n db 2\n endif\n db 3\n", bytes({2, 3})},
      // Every else switches again: the first and the third part.
      {" if 1\n db 1\n else\n db 2\n else\n db 3\n endif\n", bytes({1, 3})},
      // Any value other than 0 is true, across all 32 bits.
      {" if $10000\n db 1\n endif\n if -1\n db 2\n endif\n if 2-2\n db 3\n endif\n", bytes({1, 2})},
      // A true block nested in a false one assembles nothing; its endif closes only itself.
      {" if 0\n if 1\n db 1\n endif\n db 2\n else\n db 3\n endif\n", bytes({3})},
      // The else of a block nested in skipped text switches nothing.
      {" if 0\n if 0\n db 1\n else\n db 2\n endif\n else\n db 3\n endif\n", bytes({3})},
      // A label in front of endif in skipped text makes it a skipped line: the block goes on.
      {" if 0\nlbl endif\n db 1\n endif\n db 2\n", bytes({2})},
      // A definition in a false block is skipped, but the if and endif of its body count.
      {" if 0\nm macro\n if 1\n db 1\n endm\n endif\n db 2\n else\n db 3\n endif\n", bytes({3})},
      // Skipped lines do not look at their mnemonic, so an opcode in column 1 is no error.
      {" if 0\nnop\nlbl foo\n db 1,\n endif\n nop\n", bytes({0x01})},
  });
}

TEST(Conditional, NineLevelsNestInAssembledTextAndManyMoreInSkippedText) {
  test::Result nine = assemble(repeat(" if 1\n", 9) + " db 9\n" + repeat(" endif\n", 9));
  EXPECT_EQ(0, nine.exitCode) << nine.console;
  EXPECT_EQ(bytes({9}), nine.file("prog.bin"));
  // Skipped text only counts its blocks: 500 of them are no overflow.
  test::Result skipped = assemble(" if 0\n" + repeat(" if 1\n", 500) + " db 1\n" +
                                  repeat(" endif\n", 500) + " else\n db 2\n endif\n");
  EXPECT_EQ(0, skipped.exitCode) << skipped.console;
  EXPECT_EQ(bytes({2}), skipped.file("prog.bin"));
}

// The tenth if opens no block: its lines belong to the ninth block, and its else and endif act on
// that block. The pass-1 listing shows which lines were assembled.
TEST(Conditional, TheTenthLevelIsAStackOverflowThatOpensNoBlock) {
  std::string source = repeat(" if 1\n", 9) + " if 0\n db 1\n else\n db 2\n endif\n db 3\n" +
                       repeat(" endif\n", 8) + " db 4\n";
  test::Result r = assemble(source, {"-p", "-l-"});
  EXPECT_EQ(3, r.exitCode);
  std::string expected = pageHeader(1) + repeat(textLine(" if 1"), 9) +
                         "10: if 0\n\"prog.zlk\",10 : Stack overflow.\n" + textLine(" if 0") +
                         codeLine(0, "01", " db 1") + textLine(" else") + textLine(" db 2") +
                         textLine(" endif") + codeLine(1, "03", " db 3") +
                         repeat(textLine(" endif"), 8) + codeLine(2, "04", " db 4") +
                         "24 lines read, 1 error in pass 1.\n";
  EXPECT_EQ(expected, r.console);
}

TEST(Conditional, ElseOrEndifWithoutIf) {
  test::Result r = assemble(" else\n endif\n if 1\n endif\n endif\n", {"-onul"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("1: else\n\"prog.zlk\",1 : Else or endif without if.\n"
            "2: endif\n\"prog.zlk\",2 : Else or endif without if.\n"
            "5: endif\n\"prog.zlk\",5 : Else or endif without if.\n"
            "5 lines read, 3 errors in pass 1.\n",
            test::afterSignOn(r));
}

TEST(Conditional, OpenBlocksAreOneErrorAfterTheLastLine) {
  test::Result r = assemble(" if 1\n if 0\n nop\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("ZELK : If without endif.\n3 lines read, 1 error in pass 1.\n", test::afterSignOn(r));
  // The end of an include file checks nothing: a block may begin in one file and end in another.
  test::Result across = assemble(" include \"inc.zlk\"\n db 1\n endif\n db 2\n", {}, "prog.zlk",
                                 {{"inc.zlk", " if 0\n"}});
  EXPECT_EQ(0, across.exitCode) << across.console;
  EXPECT_EQ(bytes({2}), across.file("prog.bin"));
  test::Result open =
      assemble(" include \"inc.zlk\"\n nop\n", {}, "prog.zlk", {{"inc.zlk", " if 1\n"}});
  EXPECT_EQ("ZELK : If without endif.\n3 lines read, 1 error in pass 1.\n",
            test::afterSignOn(open));
}

// The operand of an if is parsed in skipped text too. An if whose operand fails opens nothing,
// not even a counted block, so the next endif closes the block around it.
TEST(Conditional, OperandErrorsAreReportedInSkippedText) {
  test::Result r = assemble(" if 0\n if 1/0\n endif\n if 5 6\n endif\n db 1\n", {"-onul"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("2: if 1/0<<\n\"prog.zlk\",2 : Division by zero.\n"
            "4: if 5 6<<\n\"prog.zlk\",4 : Syntax error.\n"
            "5: endif\n\"prog.zlk\",5 : Else or endif without if.\n"
            "6 lines read, 3 errors in pass 1.\n",
            test::afterSignOn(r));
}

TEST(Conditional, NamesNeverDefinedAreFalseWithoutError) {
  // Pass 2 would stop at a name that pass 1 had entered as undefined.
  test::Result never =
      assemble(" if never\n db 1\n else\n db 2\n endif\n if !never\n db 3\n endif\n");
  EXPECT_EQ(0, never.exitCode) << never.console;
  EXPECT_THAT(never.console, Not(HasSubstr("Undefined label")));
  EXPECT_EQ(bytes({2, 3}), never.file("prog.bin"));
}

// A condition sees the names defined before it, in both passes: a name defined further down is
// 0 in pass 1, and the block keeps that outcome in pass 2, so that both passes assemble the same
// text (before, pass 2 took the other branch, or stopped with an internal error at a name that
// pass 1 had never met).
TEST(Conditional, ABlockKeepsItsPassOneOutcome) {
  const std::string guard = " if !g\ng equ 1\n db 1\n endif\n";
  struct Case {
    const char* name;
    std::string source;
    std::string same; // the source as pass 1 saw it, which must give the same object
    std::map<std::string, std::string> files;
  };
  const Case cases[] = {
      {"a name defined further down",
       " if later\n db 1\n else\n db 2\n endif\nlater equ 1\n",
       " db 2\n",
       {}},
      {"a name first met in the skipped text",
       " if K\n fdb nowhere\n endif\nK equ 1\n nop\n",
       " nop\n",
       {}},
      {"code after the block",
       " if K\n nop\n endif\n jsr sub\n jmp sub\nsub rts\nK equ 1\n",
       " jsr sub\n jmp sub\nsub rts\n",
       {}},
      {"a later origin and byte",
       " ldx #$1234\n if K\n org 0\n db $aa\n endif\nK equ 1\n",
       " ldx #$1234\n",
       {}},
      {"an include guard",
       " include \"g.inc\"\n include \"g.inc\"\n jmp *\n",
       " db 1\n jmp *\n",
       {{"g.inc", guard}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Result r = assemble(c.source, {"-q"}, "prog.zlk", c.files);
    EXPECT_EQ(0, r.exitCode) << r.console;
    test::Result same = assemble(c.same, {"-q"});
    ASSERT_EQ(0, same.exitCode) << same.console;
    EXPECT_FALSE(same.file("prog.bin").empty());
    EXPECT_EQ(same.file("prog.bin"), r.file("prog.bin"));
  }
}

// With the warning on, a block whose condition names what is defined further down says so where
// pass 2 finds that the name would have changed its outcome.
TEST(Conditional, ANameDefinedFurtherDownIsAWarningWhenAsked) {
  const std::string source = " if K\n nop\n endif\n if K+1\n nop\n endif\nK equ 1\n";
  const std::string warning =
      "1: if K\n\"prog.zlk\",1 : Warning: Condition names what is defined further down, which "
      "counts as 0 here [-Wlater-name].\n";
  for (const char* option : {"-W", "-Wno-later-name"}) {
    SCOPED_TRACE(option);
    test::Result r = assemble(source, {"-q", option});
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(std::string(option) == "-W" ? warning : "", r.console)
        << "the second block's outcome is the same either way";
    EXPECT_EQ(bytes({0x01}), r.file("prog.bin")) << "the second block, true in both passes";
  }
}

// Runs pass 1 over source and leaves the run's state for a look at its symbol table.
void passOne(Assembler& as, const std::string& source) {
  as.ownHost->files["prog.zlk"] = source;
  ASSERT_TRUE(openSourceFile(as, "prog.zlk"));
  as.run.pass = 1;
  runPass(as);
}

TEST(Conditional, ANameInAnIfIsNotEnteredButALaterUseEntersItAsUndefined) {
  Assembler only;
  passOne(only, " if never\n endif\n if !never && other = 0\n endif\n");
  EXPECT_EQ(nullptr, only.symbols.find("never"));
  EXPECT_EQ(nullptr, only.symbols.find("other"));
  EXPECT_EQ(0u, only.run.errorCount);
  Assembler used;
  passOne(used, " if never\n endif\n db never\n if never\n db 1\n endif\n");
  const Symbol* symbol = used.symbols.find("never");
  ASSERT_NE(nullptr, symbol);
  EXPECT_EQ(SymbolKind::Undefined, symbol->kind);
  // Once entered, the undefined name is a forward reference there too, which is false.
  EXPECT_EQ(1, used.location.locationCounter);
}

TEST(Conditional, ProcessorSymbolsFollowTheExtensionsOption) {
  const std::string source = " if __6800__\n db 1\n endif\n if __6802__\n db 2\n endif\n"
                             " if __6801__\n db 3\n endif\n if __6803__\n db 4\n endif\n";
  struct Case {
    std::vector<std::string> options;
    std::string object;
  };
  const Case cases[] = {
      {{}, bytes({1, 2})},      {{"-x"}, bytes({3, 4})},  {{"-x3"}, bytes({3, 4})},
      {{"-x0"}, bytes({1, 2})}, {{"-x8"}, bytes({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no -x" : c.options[0]);
    test::Result r = assemble(source, c.options);
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.object, r.file("prog.bin"));
  }
}

TEST(Conditional, SkippedLinesAreListedWithEmptyFields) {
  test::Result r = assemble(
      "m macro\n db 7\n endm\n if 0\nlbl nop\n db 1,2\n m\n else\n db 3\n endif\n", {"-l-", "-m"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // The macro is not expanded in skipped text, so no line of its body shows.
  std::string expected = pageHeader(1) + std::string(24, ' ') + "m macro\n" + textLine(" db 7") +
                         textLine(" endm") + textLine(" if 0") + textLine("lbl nop") +
                         textLine(" db 1,2") + textLine(" m") + textLine(" else") +
                         codeLine(0, "03", " db 3") + textLine(" endif");
  EXPECT_EQ(expected, r.console);
}

TEST(Conditional, BlocksLeftOpenByAnExpansionEndWithIt) {
  test::expectObjects({
      // A false block and a block counted inside it are both gone after the expansion, so the
      // caller's own blocks work as usual and no block is open at the end.
      {"m macro\n if 0\n if 1\n db 9\n endm\n m\n if 1\n db 1\n else\n db 2\n endif\n db 3\n",
       bytes({1, 3})},
      // A true block left open: the rest of the body is assembled, the caller's lines too.
      {"m macro\n if 1\n db 1\n endm\n m\n db 2\n", bytes({1, 2})},
      // The blocks of the body are the body's own: an if on the invocation's level closes
      // before the lines after the invocation.
      {"m macro\n if \\1\n db 1\n else\n db 2\n endm\n m 0\n m 1\n db 3\n", bytes({2, 1, 3})},
      // exitm inside a block abandons the body and the block.
      {"m macro\n if 1\n db 1\n exitm\n endif\n db 9\n endm\n m\n db 2\n", bytes({1, 2})},
  });
}

TEST(Conditional, AnEndifInABodyClosesTheCallersBlockForGood) {
  // The expansion closes the block the invocation stood in; its end does not reopen it.
  test::Result closes = assemble("e macro\n endif\n endm\n if 0\n else\n e\n db 1\n");
  EXPECT_EQ(0, closes.exitCode) << closes.console;
  EXPECT_EQ(bytes({1}), closes.file("prog.bin"));
  // A block the body opened is gone with the expansion, so the caller's endif has no if.
  test::Result opened = assemble("o macro\n if 1\n endm\n o\n db 1\n endif\n", {"-onul"});
  EXPECT_EQ(3, opened.exitCode);
  EXPECT_EQ("6: endif\n\"prog.zlk\",6 : Else or endif without if.\n"
            "6 lines read, 1 error in pass 1.\n",
            test::afterSignOn(opened));
}

} // namespace
} // namespace zelk
