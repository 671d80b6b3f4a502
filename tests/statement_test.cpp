// Statements as the user writes them: labels, mnemonics, operands and their errors.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zelk {
namespace {

using test::assemble;
using ::testing::HasSubstr;
using ::testing::Not;

// The console after the sign-on line.
std::string messages(const test::Result& r) {
  std::size_t end = r.console.find('\n');
  return end == std::string::npos ? r.console : r.console.substr(end + 1);
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  return text;
}

TEST(Statement, LabelsWithOrWithoutColonAndTheirAddresses) {
  test::Result r = assemble(" org $1000\nloop: nop\nnext nop\n  dw loop,next,here\nhere\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x01, 0x01, 0x10, 0x00, 0x10, 0x01, 0x10, 0x08}), r.file("prog.bin"));
}

TEST(Statement, ErrorsOfTheLabelAndMnemonicFields) {
  struct Case {
    const char* source;
    const char* console; // everything after the sign-on line
  };
  const Case cases[] = {
      {"  loop: nop\n", "1:  loop<<: nop\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      {"lda #1\n", "1:lda<< #1\n\"prog.zlk\",1 : Opcode may not be used as label.\n"},
      {"x equ 5\n", "1:x<< equ 5\n\"prog.zlk\",1 : Expecting label or opcode.\n"},
      {" 5\n", "1: 5<<\n\"prog.zlk\",1 : Expecting label or opcode.\n"},
      {"lbl 5\n", "1:lbl 5<<\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      {"lbl [\n", "1:lbl [<<\n\"prog.zlk\",1 : Invalid format.\n"},
      {"lbl foo\n", "1:lbl foo<<\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      {"lbl org 5\n", ""},
      {"lbl end\n", "1:lbl end<<\n\"prog.zlk\",1 : No label allowed.\n"},
      {" equ 5\n", "1: equ<< 5\n\"prog.zlk\",1 : Label must be present.\n"},
      {" LDAA #1\n", "1: LDAA<< #1\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      {"LDAA #1\n", "1:LDAA #<<1\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      {" bss\nb nop\n", "2:b nop<<\n\"prog.zlk\",2 : Only data statements can be used in the bss "
                        "segment.\n"},
      {"dup nop\ndup nop\n", "2:dup nop\n\"prog.zlk\",2 : Redefinition of label.\n"},
      {"dup nop\ndup foo\n", "2:dup foo<<\n\"prog.zlk\",2 : Invalid mnemonic.\n"
                             "2:dup foo\n\"prog.zlk\",2 : Redefinition of label.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = assemble(c.source, {"-onul"});
    std::string expected = c.console;
    if (!expected.empty()) {
      std::string text = c.source;
      auto lines = std::count(text.begin(), text.end(), '\n');
      std::size_t errors = 0;
      for (std::size_t at = expected.find(" : "); at != std::string::npos;
           at = expected.find(" : ", at + 1))
        ++errors;
      expected += std::to_string(lines) + " lines read, " + std::to_string(errors) +
                  (errors == 1 ? " error" : " errors") + " in pass 1.\n";
    }
    EXPECT_EQ(expected, messages(r));
    EXPECT_EQ(expected.empty() ? 0 : 3, r.exitCode);
  }
}

TEST(Statement, IgnoringCaseFindsUpperCaseMnemonics) {
  test::Result r = assemble(" LDAA #1\n LdaA #2\n", {"-i"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x86, 1, 0x86, 2}), r.file("prog.bin"));
  test::Result label = assemble("LDAA #1\n", {"-i"});
  EXPECT_THAT(label.console, HasSubstr("Opcode may not be used as label."));
}

TEST(Statement, AssignmentFormsAndKeywordsInColumnOne) {
  test::Result r = assemble("n = 5\nn = n+1\nm equ 7\n db n,m\nn set 9\n db n\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({6, 7, 9}), r.file("prog.bin"));
  test::Result fixed = assemble("m equ 7\nm = 8\n");
  EXPECT_THAT(fixed.console, HasSubstr("2:m = 8\n\"prog.zlk\",2 : Redefinition of label.\n"));
}

// A labelled statement and what it must give: the object placed when console is empty, else
// exit code 3 and console at the start of everything after the sign-on line.
struct LabelledCase {
  const char* source;
  std::vector<std::string> options;
  const char* console;
};

void checkLabelledCases(const std::vector<LabelledCase>& cases, const std::string& placed) {
  for (const LabelledCase& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = assemble(c.source, c.options);
    const std::string console = messages(r);
    if (*c.console == '\0') {
      EXPECT_EQ(0, r.exitCode) << r.console;
      EXPECT_EQ(placed, r.file("prog.bin"));
    } else {
      EXPECT_EQ(3, r.exitCode);
      EXPECT_EQ(c.console, console.substr(0, std::strlen(c.console)));
    }
  }
}

// The mnemonic after a label is read straight from the line when it is equ; every other spelling
// next to it must still be read as a token of its own. The value placed is `db a`.
TEST(Statement, TheEquateMnemonicHoweverItIsWritten) {
  checkLabelledCases(
      {
          {"a equ 5\n db a\n", {}, ""},
          {"a\tequ\t5 ; five\n db a\n", {}, ""},
          {"a equ$5\n db a\n", {}, ""},
          {"a: equ 5\n db a\n", {}, ""},
          {"a EQU 5\n db a\n", {"-i"}, ""},
          {"a eQu 5\n db a\n", {"-i"}, ""},
          {"a EQU 5\n", {}, "1:a EQU<< 5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
          {"a equx 5\n", {}, "1:a equx<< 5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
          {"a equ.b 5\n", {}, "1:a equ.b<< 5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
          {"a equ\n", {}, "1:a equ\n\"prog.zlk\",1 : Syntax error.\n"},
          {"a equ 5 6\n", {}, "1:a equ 5 6<<\n\"prog.zlk\",1 : Syntax error.\n"},
          {"equ equ 5\n", {}, "1:equ<< equ 5\n\"prog.zlk\",1 : Opcode may not be used as label.\n"},
          // A label longer than an identifier is cut; the rest is read as the mnemonic.
          {"abcdefghijklmnopqrstuvwxyz01234567 equ 5\n",
           {},
           "1:abcdefghijklmnopqrstuvwxyz01234567<< equ 5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
      },
      bytes({5}));
}

// Any other mnemonic after a label, however blanks, a colon or the case set it off; the label is
// defined at the instruction.
TEST(Statement, TheMnemonicAfterALabelHoweverItIsWritten) {
  // Placed: ldaa #5 and dw a.
  checkLabelledCases(
      {
          {"a ldaa #5\n dw a\n", {}, ""},
          {"a\tldaa\t#5\t; five\n dw a\n", {}, ""},
          {"a: ldaa #5\n dw a\n", {}, ""},
          {"a  \t LDAA #5\n dw a\n", {"-i"}, ""},
          {"a LdAa #5\n dw a\n", {"-i"}, ""},
          {"a LDAA #5\n", {}, "1:a LDAA<< #5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
          {"a ldaax #5\n", {}, "1:a ldaax<< #5\n\"prog.zlk\",1 : Invalid mnemonic.\n"},
          {"a ldaa\n", {}, "1:a ldaa\n\"prog.zlk\",1 : Syntax error.\n"},
          {"a ldaa #5 6\n", {}, "1:a ldaa #5 6<<\n\"prog.zlk\",1 : Syntax error.\n"},
          {"nop ldaa #5\n",
           {},
           "1:nop<< ldaa #5\n\"prog.zlk\",1 : Opcode may not be used as label.\n"},
      },
      bytes({0x86, 5, 0, 0}));
}

TEST(Statement, AnInstructionLabelInTheBssSegmentIsStillDefined) {
  test::Result r = assemble(" bss\n org $20\nb nop\n code\n dw b\n", {"-t"});
  EXPECT_THAT(r.console, HasSubstr("Only data statements can be used in the bss segment."));
  EXPECT_THAT(r.console, Not(HasSubstr("Undefined label")));
}

TEST(Statement, LabelValuesAreCheckedAgainstPassOne) {
  // fwd is extended (3 bytes) in pass 1 and in pass 2 alike, so nothing moves.
  test::Result stable = assemble(" ldaa fwd\nfwd equ $40\nafter nop\n");
  EXPECT_EQ(0, stable.exitCode) << stable.console;
  EXPECT_EQ(bytes({0xb6, 0x00, 0x40, 0x01}), stable.file("prog.bin"));
  // With -n a forced direct form of a forward reference shrinks in pass 2.
  test::Result moved = assemble(" ldaa <fwd\nfwd equ $40\nafter nop\n", {"-n"});
  EXPECT_EQ(3, moved.exitCode);
  EXPECT_THAT(moved.console,
              HasSubstr("3:after nop\n\"prog.zlk\",3 : Phase error between passes.\n"));
}

TEST(Statement, AnOpenIfIsReportedOnceAtTheEndOfThePass) {
  test::Result r = assemble(" if 1\n nop\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("ZELK : If without endif.\n2 lines read, 1 error in pass 1.\n", messages(r));
}

TEST(Statement, SkippedLinesDoNothing) {
  std::string many = "1";
  for (int i = 0; i < 120; ++i)
    many += ",1";
  test::Result r =
      assemble(" if 0\nlda nop\nlbl if 1\n foo\n db " + many + "\n else\n nop\n endif\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x01}), r.file("prog.bin"));
}

TEST(Statement, LongByteListsOverflowTheValueStack) {
  std::string items;
  for (int i = 0; i < 100; ++i)
    items += i == 0 ? "1" : ",1";
  EXPECT_EQ(0, assemble(std::string(" db ") + items + "\n").exitCode);
  test::Result overflow = assemble(std::string(" db ") + items + ",1\n");
  EXPECT_EQ(3, overflow.exitCode);
  EXPECT_THAT(overflow.console, HasSubstr("Stack overflow."));
}

TEST(Statement, HandlerErrorsAreReportedWithTheLine) {
  // A known distant target fails in pass 1, a forward one only in pass 2.
  test::Result known = assemble(" org $100\n beq *+200\n", {"-onul"});
  EXPECT_EQ(3, known.exitCode);
  EXPECT_EQ("2: beq *+200\n\"prog.zlk\",2 : Label unreachable by short branch.\n"
            "2 lines read, 1 error in pass 1.\n",
            messages(known));
  test::Result forward = assemble(" beq far\n ds 200\nfar nop\n", {"-onul"});
  EXPECT_EQ(3, forward.exitCode);
  EXPECT_EQ("1: beq far\n\"prog.zlk\",1 : Label unreachable by short branch.\n"
            "1 error in pass 2.\n",
            messages(forward));
}

TEST(Statement, OverlappingCodeIsReportedOncePerStatement) {
  test::Result r = assemble(" org $100\n dw 1,2\n org $ff\n db 3,4,5\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(messages(r), HasSubstr("4: db 3,4,5\n\"prog.zlk\",4 : Overwriting previously used "
                                     "memory location.\n4 lines read, 1 error in pass 1.\n"));
}

TEST(Statement, ErrorCountsDoNotWrapAt16Bits) {
  std::string source;
  for (int i = 0; i < 65536; ++i)
    source += " foo\n";
  test::Result r = assemble(source, {"-onul"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("65536 lines read, 65536 errors in pass 1.\n"));
  EXPECT_THAT(r.console, HasSubstr("65536: foo<<\n\"prog.zlk\",65536 : Invalid mnemonic.\n"));
}

// A line that holds nothing but its line end is an empty statement, read at once when it is not
// listed; a listed one goes the whole way. Either way it places nothing and reports nothing,
// while a line with anything more is a statement.
TEST(Statement, LinesWithOnlyALineEndAreEmptyStatementsListedOrNot) {
  struct Case {
    const char* source;
    const char* messages; // the console after the sign-on line, without the run summary
  };
  const Case cases[] = {
      {"\n nop\n", ""},
      {" \t \n nop\n", ""},
      {"; comment\n nop\n", ""},
      {"\t ;comment\n nop\n", ""},
      {"* comment\n nop\n", ""},
      {"*\n nop\n", ""},
      {" * not a comment\n nop\n", "1: *<< not a comment\n\"prog.zlk\",1 : Expecting label or "
                                   "opcode.\n"},
      {"\t*\n nop\n", "1:\t*<<\n\"prog.zlk\",1 : Expecting label or opcode.\n"},
      {" if 0\n\n; skipped\n* skipped\n endif\n nop\n", ""},
      {"m macro\n\n; in the body\n nop\n endm\n\n m\n", ""},
      {" nop\n; the last line, without its line feed", ""},
      {" nop\n if 1\n\n", "ZELK : If without endif.\n"},
  };
  for (const Case& c : cases) {
    for (bool listed : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + (listed ? " (listed)" : ""));
      std::vector<std::string> options = {"-q"};
      if (listed)
        options.push_back("-l");
      test::Result r = assemble(c.source, options);
      EXPECT_EQ(c.messages[0] == '\0' ? 0 : 3, r.exitCode);
      EXPECT_THAT(r.console, HasSubstr(c.messages));
      if (c.messages[0] == '\0') {
        EXPECT_EQ(bytes({0x01}), r.file("prog.bin"));
      }
    }
  }
}

} // namespace
} // namespace zelk
