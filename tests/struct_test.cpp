// Structure definitions in whole sources: member offsets and sizes, members as operands, the
// listing of definition lines, errors inside a definition and what the source does after one.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

using test::assemble;
using test::bytes;
using test::codeLine;
using test::pageHeader;
using test::structLine;
using test::textLine;
using ::testing::HasSubstr;
using ::testing::Not;

// The console after the sign-on line, up to the summary of pass 1.
std::string messages(const test::Result& r) {
  std::size_t start = r.console.find('\n') + 1;
  std::size_t summary = r.console.rfind('\n', r.console.find(" lines read, ")) + 1;
  return r.console.substr(start, summary - start);
}

const std::string example = " struct s\n db a\n dw b\n ds c,3\n align 4\n dd d\n end struct\n";

TEST(Struct, MembersTakeTheirOffsetsAndTheNameTheSize) {
  test::Result r = assemble(example + " struct t, 16\n dw e\n end struct\n dw a,b,c,d,s,e,t\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0, 0, 0, 1, 0, 3, 0, 8, 0, 12, 0, 16, 0, 18}), r.file("prog.bin"));
}

TEST(Struct, AlignmentAndLabelLinesDefineNothingButMoveTheOffset) {
  test::Result r = assemble(" struct s\n align\n db a\n align\n dw b\n align 3\n label c\n ds 2\n"
                            " align 4\n label d\n end struct\n dw a,b,c,d,s\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0, 0, 0, 2, 0, 6, 0, 8, 0, 8}), r.file("prog.bin"));
}

TEST(Struct, MembersAreOffsetsInInstructions) {
  // The definition places nothing and leaves the location counter where it was.
  test::Result r = assemble(" org $200\n" + example +
                            "here ldaa b,x\n staa d,x\n ldx #s\n ldaa c\n ldab #d+1\n dw here\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0xa6, 0x01, 0xa7, 0x08, 0xce, 0x00, 0x0c, 0x96, 0x03, 0xc6, 0x09, 0x02, 0x00}),
            r.file("prog.bin"));
}

TEST(Struct, ADefinitionInSkippedTextDefinesNothing) {
  test::Result r = assemble(" if 0\n" + example + " endif\na equ 5\ns equ 6\n db a,s\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({5, 6}), r.file("prog.bin"));
}

// The lines of a definition are listed by the definition itself, each with the offset it
// defines; alignment lines without one; empty and comment lines not at all. The closing line is
// the statement's own line.
TEST(Struct, DefinitionLinesAreListedWithTheirOffsets) {
  const std::string longLine = " ds c,3 ; a member line whose comment runs past the page width";
  test::Result r = assemble(" struct s, 2 ; starts at 2\n; comment\n\n db a\n" + longLine +
                                "\n align 4\n label l\n end struct\n",
                            {"-l-"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(pageHeader(1) + structLine(2, " struct s, 2 ; starts at 2") + structLine(2, " db a") +
                structLine(3, longLine.substr(0, 54)) + textLine(" align 4") +
                structLine(8, " label l") + textLine(" end struct"),
            r.console);
  // With cycle counts the text moves five columns right and is cut five characters earlier.
  test::Result cycles =
      assemble(" struct s\n" + longLine + "\n align\n end struct\n", {"-l-", "-c"});
  EXPECT_EQ(pageHeader(1) + "0000 =" + std::string(23, ' ') + " struct s\n" +
                "0000 =" + std::string(23, ' ') + longLine.substr(0, 49) + "\n" +
                std::string(29, ' ') + " align\n" + std::string(29, ' ') + " end struct\n",
            cycles.console);
}

// Definition lines from an expansion carry no macro mark and are listed even without -m; the
// closing line is a statement line of the expansion like any other.
TEST(Struct, DefinitionLinesFromAnExpansion) {
  const std::string source = "rec macro name\n struct \\1\n db \\1.a\n end struct\n endm\n"
                             " rec p\n dw p,p.a\n";
  std::string definition = textLine("rec macro name") + textLine(" struct \\1") +
                           textLine(" db \\1.a") + textLine(" end struct") + textLine(" endm") +
                           textLine(" rec p") + structLine(0, " struct p") +
                           structLine(0, " db p.a");
  std::string after = textLine(" ") + codeLine(0, "00010000", " dw p,p.a");
  test::Result marked = assemble(source, {"-l-", "-m"});
  EXPECT_EQ(0, marked.exitCode) << marked.console;
  EXPECT_EQ(pageHeader(1) + definition + textLine(" end struct", '>') + after, marked.console);
  test::Result unmarked = assemble(source, {"-l-"});
  EXPECT_EQ(pageHeader(1) + definition + after, unmarked.console);
  EXPECT_EQ(bytes({0, 1, 0, 0}), unmarked.file("prog.bin"));
}

TEST(Struct, ErrorsInsideADefinition) {
  struct Case {
    std::string source;
    std::string messages;
  };
  const Case cases[] = {
      // hi, lo and x are no words of a definition: the lexer's error, then the parser's.
      {" struct s\n db a\n db hi\n", "3: db hi<<\n\"prog.zlk\",3 : Invalid mnemonic.\n3: db "
                                     "hi\n\"prog.zlk\",3 : Syntax error.\n"},
      {" struct s\n dw lo\n", "2: dw lo<<\n\"prog.zlk\",2 : Invalid mnemonic.\n2: dw "
                              "lo\n\"prog.zlk\",2 : Syntax error.\n"},
      {" struct s\n ds x\n",
       "2: ds x<<\n\"prog.zlk\",2 : Invalid mnemonic.\n2: ds x\n\"prog.zlk\",2 : Syntax error.\n"},
      // A definition must end with end struct, before the source ends.
      {" struct s\n db a\n end\n nop\n", "3: end\n\"prog.zlk\",3 : Syntax error.\n"},
      {" struct s\n db a\n", "ZELK : Syntax error.\n"},
      // Names are not looked up inside a definition, so a label in a count is out of place.
      {"n equ 2\n struct s\n ds a,n\n", "3: ds a,n<<\n\"prog.zlk\",3 : Syntax error.\n"},
      {"n equ 2\n struct s, n\n", "2: struct s, n<<\n\"prog.zlk\",2 : Syntax error.\n"},
      {" struct s\n nop\n", "2: nop<<\n\"prog.zlk\",2 : Syntax error.\n"},
      {" struct\n", "1: struct\n\"prog.zlk\",1 : Syntax error.\n"},
      // Counts from 1 and alignments from 2, in the low 16 bits taken as signed.
      {" struct s\n ds a,0\n", "2: ds a,0\n\"prog.zlk\",2 : Value not within allowed range.\n"},
      {" struct s\n ds a,$10000\n",
       "2: ds a,$10000\n\"prog.zlk\",2 : Value not within allowed range.\n"},
      {" struct s\n ds 0\n", "2: ds 0\n\"prog.zlk\",2 : Value not within allowed range.\n"},
      {" struct s\n ds -1\n", "2: ds -1\n\"prog.zlk\",2 : Value not within allowed range.\n"},
      {" struct s\n align 1\n", "2: align 1\n\"prog.zlk\",2 : Value not within allowed range.\n"},
      {" struct s\n ds 1/0\n", "2: ds 1/0<<\n\"prog.zlk\",2 : Division by zero.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = assemble(c.source, {"-onul"});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ(c.messages, messages(r));
  }
}

// A field's rule reads its lookahead before it reduces and lists its line, so the listing's cut
// of a long line to the page width cannot hide a token from the lexer: every listing option
// assembles the same, and the lookahead's value does not take the place of the member's name.
TEST(Struct, ListingOptionsDoNotChangeWhatAFieldLineHolds) {
  const std::string blanks(55, ' ');
  const std::string fields[] = {"\tdb a", "\tdw a", "\tdd a", "\tlabel a"};
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-p"}, {"-p", "-l"}, {"-l"}, {"-p", "-l", "-w60"}};
  for (const std::string& field : fields) {
    for (const std::vector<std::string>& options : optionSets) {
      SCOPED_TRACE(field + " with " + std::to_string(options.size()) + " options");
      std::vector<std::string> arguments = options;
      arguments.push_back("-t");
      // A token out of place far along the line: a syntax error, in pass 1.
      test::Result bad =
          assemble(" struct s\n" + field + blanks + "junk\n end struct\n nop\n", arguments);
      EXPECT_EQ(3, bad.exitCode);
      EXPECT_THAT(bad.console,
                  HasSubstr("2:" + field + blanks + "junk<<\n\"prog.zlk\",2 : Syntax error.\n"));
      EXPECT_THAT(bad.listing(), HasSubstr("                   a : $0000"));
      EXPECT_THAT(bad.listing(), Not(HasSubstr("junk : ")));
      // A comment there instead: a good line, in every pass.
      test::Result good =
          assemble(" struct s\n" + field + blanks + "; note\n end struct\n nop\n", options);
      EXPECT_EQ(0, good.exitCode) << good.console;
      EXPECT_EQ(bytes({0x01}), good.file("prog.bin"));
    }
  }
}

TEST(Struct, MembersAndLabelsShareOneNameSpace) {
  struct Case {
    std::string source;
    std::string messages;
  };
  // A field's rule reads the line end before it reduces, so its echo has no marker.
  const Case cases[] = {
      {"a nop\n struct s\n db a\n", "3: db a\n\"prog.zlk\",3 : Redefinition of label.\n"},
      {"b equ 1\n struct s\n ds b,2\n", "3: ds b,2\n\"prog.zlk\",3 : Redefinition of label.\n"},
      {" struct s\n db a\n end struct\na nop\n",
       "4:a nop\n\"prog.zlk\",4 : Redefinition of label.\n"},
      {"s nop\n struct s\n db a\n end struct\n",
       "4: end struct\n\"prog.zlk\",4 : Redefinition of label.\n"},
      {" struct s\n db s\n end struct\n",
       "3: end struct\n\"prog.zlk\",3 : Redefinition of label.\n"},
      {" struct s\n db a\n end struct\n struct t\n dw a\n",
       "5: dw a\n\"prog.zlk\",5 : Redefinition of label.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = assemble(c.source, {"-onul"});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ(c.messages, messages(r));
  }
}

// After a failed definition the lexer reads statements again: the remaining lines of the
// definition are assembled as statements, and the source after them as usual.
TEST(Struct, TheLinesAfterAFailedDefinitionAreStatements) {
  test::Result r = assemble(" struct s\n db a\n dw lo\n db 5\n end\n nop\n", {"-p", "-l-"});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ(pageHeader(1) + structLine(0, " struct s") + structLine(0, " db a") +
                "3: dw lo<<\n\"prog.zlk\",3 : Invalid mnemonic.\n"
                "3: dw lo\n\"prog.zlk\",3 : Syntax error.\n" +
                textLine(" dw lo") + codeLine(0, "05", " db 5") + textLine(" end") +
                codeLine(1, "01", " nop") + "6 lines read, 2 errors in pass 1.\n",
            r.console);
  // Every way a definition can fail leaves the source readable to its end.
  const char* failures[] = {" db hi",  " ds c,n",   " ds 0",  " end",
                            " db a,b", " struct t", " ds 1/0"};
  for (const char* failure : failures) {
    SCOPED_TRACE(failure);
    test::Result after = assemble(std::string("n equ 1\n struct s\n db a\n") + failure +
                                      "\n dw b\n end struct\nlast nop\n",
                                  {"-p", "-l-"});
    EXPECT_EQ(3, after.exitCode);
    EXPECT_THAT(after.console, HasSubstr(codeLine(2, "01", "last nop")));
  }
}

} // namespace
} // namespace zelk
