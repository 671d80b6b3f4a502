// The extensions (--extensions, or #extensions in the source): each directive's source, the
// bytes it assembles to, the listing lines it makes and its errors, every case run both with the
// shortcuts and on the general path alone.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using test::codeLine;
using test::textLine;
using test::valueLine;
using ::testing::HasSubstr;

// One program and what assembling it must give. The object field is compared only when error is
// empty, so a failing case leaves it as "". The listing lines are checked for failing cases too,
// and an empty list there asks for nothing.
struct Case {
  const char* what;
  std::string source;
  std::string object;               ///< the binary object as hexadecimal digits, when it succeeds
  std::vector<std::string> listing; ///< lines of the pass-2 listing, in their order
  std::string error;                ///< what the console says of the failure; "" for success
};

// Joins copies of text end to end; a count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i)
    all += text;
  return all;
}

// Turns raw object bytes into the lower-case digits the cases are written in, so a mismatch prints
// readably. Byte $ea becomes digits[14] and digits[10], "ea".
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // The loop variable must be unsigned: with a signed char, $ea would be negative, and the shift
  // would index before the start of digits.
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Checks that text holds lines in the order given.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  // The search position moves past each match, so a line expected twice must occur twice. Other
  // text may lie between two matches.
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    EXPECT_NE(std::string::npos, found) << "missing, or out of order:\n"
                                        << line << "\nin\n"
                                        << text;
    // After a miss the position stays where it was, so the remaining lines are still looked for
    // from the last match and one missing line does not make the others fail.
    if (found != std::string::npos)
      at = found + line.size();
  }
}

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (Paths paths : {Paths::Shortcuts, Paths::Reference}) {
      // Both runs go through the same expectations, so the trace has to name the path as well as
      // the case to tell which run failed.
      SCOPED_TRACE(std::string(c.what) + (paths == Paths::Reference ? " (reference path)" : ""));
      test::Result r = test::runInMemory({"--extensions", "-l", "-m", "prog.zlk"},
                                         {{"prog.zlk", c.source}}, paths);
      if (c.error.empty()) {
        EXPECT_EQ(0, r.exitCode) << r.console;
        // Comparing the whole object, not a part of it, also catches bytes from a block or branch
        // that should have left nothing.
        EXPECT_EQ(c.object, hexOf(r.file("prog.bin")));
      } else {
        EXPECT_EQ(3, r.exitCode);
        // Only a part of the console text is asked for, so a case may give the bare message or
        // include the file and line in front of it.
        EXPECT_THAT(r.console, HasSubstr(c.error));
      }
      expectInOrder(r.listing(), c.listing);
    }
  }
}

// The branch offsets show which label was chosen. In the first case " bsr print.loop" stands at
// $110, so its offset $f1 (-15) counts from $112 and reaches $103, the loop in print; the final
// ldx loads $010d, the loop in clear. Had the second .loop replaced the first, both would give the
// same address.
TEST(Extensions, LocalLabels) {
  // In the equate case ".x bra a.x" at $103 has offset $fc, and $105-4 is $101, the first .x; that
  // name exists only because k left the scope of a open. In the macro case the two expansions
  // start at $101 and $104, and w.0002.l gives $0104, so the number in the full name counts
  // expansions from 1.
  runCases({
      {"each belongs to the last label before it, and is known outside by its full name",
       " org $100\n"
       "print ldx #0\n"
       ".loop ldaa 0,x\n"
       " beq .done\n"
       " inx\n"
       " bra .loop\n"
       ".done rts\n"
       "clear ldab #2\n"
       ".loop decb\n"
       " bne .loop\n"
       " bsr print.loop\n"
       " ldx #clear.loop\n",
       "ce0000a600270308"
       "20f939c6025a26fd8df1ce010d",
       {codeLine(0x103, "a600", ".loop ldaa 0,x"), codeLine(0x105, "2703", " beq .done"),
        codeLine(0x10e, "26fd", " bne .loop")},
       ""},
      {"an equate opens no scope; a label alone on its line does",
       " org $100\n"
       "a nop\n"
       "k equ 1\n"
       ".x bra .x\n"
       "b\n"
       ".x bra a.x\n",
       "0120fe20fc",
       {},
       ""},
      {"in a macro, each expansion has its own",
       " org $100\n"
       "w macro\n"
       ".l decb\n"
       " bne .l\n"
       " endm\n"
       "main nop\n"
       " w\n"
       " w\n"
       " bra .end\n"
       ".end ldx #w.0002.l\n",
       "015a26fd5a26fd2000ce0104",
       {codeLine(0x101, "5a", ".l decb", '>'), codeLine(0x104, "5a", ".l decb", '>')},
       ""},
  });
}

// The nop takes $0100, so the label lands on $0101, shown in hexadecimal and again as decimal 257.
// The spaces are part of the expected text, so a change in column widths fails here.
TEST(Extensions, LocalLabelsByFullNameInTheSymbolTable) {
  test::Result r = test::runInMemory({"--extensions", "-t", "prog.zlk"},
                                     {{"prog.zlk", " org $100\nprint nop\n.loop bra .loop\n"}});
  ASSERT_EQ(0, r.exitCode) << r.console;
  EXPECT_THAT(r.listing(), HasSubstr("          print.loop : $0101            257\n"));
}

// The set symbol n is 1, 2 and 4 in the three rounds of the first case, and table keeps the
// address before them, $0100. In the exitm case the macro gives 1*3 and 2*3 and then stops;
// leaving only the inner block would give 03060306 before the four nops.
TEST(Extensions, RepeatBlocks) {
  runCases({
      {"rept: a table unrolled; rept 0 leaves nothing",
       " org $100\n"
       "n set 1\n"
       "table rept 3\n"
       " db n\n"
       "n set n*2\n"
       " endr\n"
       " rept 0\n"
       " db $ff\n"
       " endr\n"
       " dw table\n",
       "0102040100",
       {codeLine(0x100, "", "table rept 3"), textLine(" db n"), textLine("n set n*2"),
        textLine(" endr"), codeLine(0x100, "01", " db n", '>'), valueLine(2, "n set n*2", '>'),
        codeLine(0x101, "02", " db n", '>')},
       ""},
      {"irp: the name stands for each value, \\1 too; values split as macro arguments",
       " org $100\n"
       " irp r,a,b\n"
       " clr\\1\n"
       " endr\n"
       " irp v, (1+2), 'A' ,3 ; a comment\n"
       " db v\n"
       " endr\n"
       " irp v\n"
       " db v\n"
       " endr\n",
       "4f5f034103",
       {codeLine(0x100, "4f", " clra", '>'), codeLine(0x102, "03", " db (1+2)", '>'),
        codeLine(0x103, "41", " db 'A'", '>')},
       ""},
      {"while: tested before each round, the test listed again",
       " org $100\n"
       "n set 0\n"
       " while n<3\n"
       " db n\n"
       "n set n+1\n"
       " endw\n"
       " while 0\n"
       " db $ff\n"
       " endw\n",
       "000102",
       {codeLine(0x100, "00", " db n", '>'), valueLine(1, "n set n+1", '>'),
        textLine(" while n<3", '>'), codeLine(0x101, "01", " db n", '>')},
       ""},
      {"nested in each other and in a macro; exitm leaves the blocks and the expansion",
       " org $100\n"
       "m macro\n"
       " rept 2\n"
       " irp v,1,2\n"
       " db v*\\1\n"
       " if v=2\n"
       " exitm\n"
       " endif\n"
       " endr\n"
       " endr\n"
       " endm\n"
       " m 3\n"
       " rept 2\n"
       " rept 2\n"
       " nop\n"
       " endr\n"
       " endr\n",
       "030601010101",
       {codeLine(0x100, "03", " db 1*3", '>'), codeLine(0x101, "06", " db 2*3", '>')},
       ""},
      {"a count known only later",
       " rept n\n nop\n endr\nn equ 2\n",
       "",
       {},
       "\"prog.zlk\",1 : Undefined label."},
      {"a count out of range",
       " rept -1\n nop\n endr\n",
       "",
       {},
       "Value not within allowed range."},
      {"no endr", " nop\n rept 2\n nop\n", "", {}, "Missing endr."},
      {"endr alone", " nop\n endr\n", "", {}, "\"prog.zlk\",2 : Endr without rept or irp."},
      {"endw alone", " endw\n", "", {}, "Endw without while."},
      {"the wrong end", " while 0\n endr\n", "", {}, "Endr closes a while block."},
      {"a label on while, whose line each round runs again",
       "w while 0\n endw\n",
       "",
       {},
       "No label allowed."},
      {"irp without a name", " irp 5,a\n nop\n endr\n", "", {}, "Syntax error."},
      {"an empty while that is true",
       " while 1\n endw\n",
       "",
       {},
       "While block still true after 65536 rounds."},
      {"blocks that would run for hours",
       " rept 2\n rept 65535\n" + repeated(" nop\n", 31) + " endr\n endr\n",
       "",
       {},
       "\"prog.zlk\",35 (rept) : Expansions deliver more than 262144 lines."},
  });
}

// The limit that ends a while block that would run on: a run takes a while to reach it, so it is
// run once, on the run's usual path.
TEST(Extensions, LimitsEndRunawayBlocks) {
  // The body sets x, but the condition is the constant 1, so nothing in the block can end it. With
  // one body line a round, the limit on rounds is met before the limit of 262144 delivered lines,
  // and the message tells the two apart.
  const Case cases[] = {
      {"a while that stays true",
       "x set 0\n while 1\nx set x+1\n endw\n",
       "",
       {},
       "While block still true after 65536 rounds."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This bypasses runCases, so neither the object nor the listing field of the case is looked
    // at.
    test::Result r = test::runInMemory({"--extensions", "prog.zlk"}, {{"prog.zlk", c.source}});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_THAT(r.console, HasSubstr(c.error));
  }
}

// For "ifdef later" nothing is placed although the name is defined further down, so pass 2 must
// judge it as pass 1 did, or the bytes after it would move. The last group of the elseif case
// nests a true if inside a false one and must also place nothing. In the ifb case "m 6,x" gives 06
// and then ff, since its second argument is present.
TEST(Extensions, Conditionals) {
  runCases({
      {"ifdef and ifndef: defined by then, local labels by full name",
       " org $100\n"
       "a equ 1\n"
       " ifdef a\n db 1\n endif\n"
       " ifndef a\n db 2\n endif\n"
       " ifdef nothere\n db 3\n else\n db 4\n endif\n"
       " ifdef later\n db 5\n endif\n"
       "later equ 1\n"
       "r nop\n"
       ".x nop\n"
       " ifdef .x\n db 6\n endif\n",
       "0104010106",
       {textLine(" ifdef a"), codeLine(0x100, "01", " db 1")},
       ""},
      {"elseif: the first branch that holds, else only when none did",
       " org $100\n"
       " if 0\n db 1\n elseif 0\n db 2\n elseif 1\n db 3\n elseif 1\n db 4\n else\n db 5\n"
       " endif\n"
       " if 1\n db 1\n elseif 1\n db 2\n else\n db 3\n endif\n"
       " if 0\n db 1\n elseif 0\n db 2\n else\n db 3\n endif\n"
       " if 0\n if 1\n db 9\n elseif 1\n db 9\n endif\n endif\n",
       "030103",
       {textLine(" elseif 1"), codeLine(0x100, "03", " db 3"), textLine(" db 4")},
       ""},
      {"ifb and ifnb: whether a macro argument was given",
       " org $100\n"
       "m macro\n"
       " ifb \\1\n db 0\n else\n db \\1\n endif\n"
       " ifnb \\2 ; a comment\n db $ff\n endif\n"
       " endm\n"
       " m\n m 5\n m 6,x\n",
       "000506ff",
       {},
       ""},
      {"elseif without if", " elseif 1\n", "", {}, "Else or endif without if."},
  });
}

// Some expected strings hold two lines, the numbered source line and the message, so they also
// require the message to follow its source line directly. The warning case still expects exit code
// 0 and its object byte.
TEST(Extensions, AssertionsAndMessages) {
  runCases({
      {"assert: asked in pass 2, when later names have their values",
       " org $100\n assert * = $100\n assert later = 2, \"later is 2\"\n nop\nlater equ 2\n",
       "01",
       {textLine(" assert * = $100")},
       ""},
      {"a false assert with its text",
       " nop\n assert 1 = 2, \"one is not two\"\n",
       "",
       {},
       "\"prog.zlk\",2 : Assertion failed: one is not two.\n"},
      {"a false assert", " assert 0\n", "", {}, "\"prog.zlk\",1 : Assertion failed.\n"},
      {"an assert without a condition", " assert\n", "", {}, "Syntax error."},
      {"error",
       " nop\n error \"stop here\"\n",
       "",
       {},
       "2: error \"stop here\"\n\"prog.zlk\",2 : stop here.\n"},
      {"warning: said, listed, and no error",
       " org $100\n nop\n warning \"careful\"\n",
       "01",
       {"3: warning \"careful\"\n\"prog.zlk\",3 : Warning: careful.\n",
        textLine(" warning \"careful\"")},
       ""},
  });
  // The doubled backslash in the C++ literal leaves a backslash and a t in the assembled source,
  // which the assembler has to turn into a tab. The console is compared as a whole, so a second
  // copy from pass 1 would fail.
  test::Result r = test::runInMemory({"--extensions", "-q", "prog.zlk"},
                                     {{"prog.zlk", " message \"hello\\tworld\"\n nop\n"}});
  EXPECT_EQ(0, r.exitCode);
  // Once, in pass 2, its escapes decoded.
  EXPECT_EQ("hello\tworld\n", r.console);
}

// Traced through the first case: align 4 from $101 adds three bytes up to $104, fill takes $104
// and $105, and the bare align at $106 adds nothing. The nop ends at $107, so align 4 adds one
// byte, 00 as no fill is given. A fill of zero bytes still defines its label, hence the final word
// $0108.
TEST(Extensions, AlignmentAndFill) {
  runCases({
      {"align with a fill byte, fill, align as before",
       " org $101\n"
       " align 4,$ea\n"
       " fill 2,$55\n"
       " align\n"
       " nop\n"
       " align 4\n"
       "zero fill 0,1\n"
       " dw zero\n",
       "eaeaea555501000108",
       {codeLine(0x101, "eaeaea", " align 4,$ea"), codeLine(0x104, "5555", " fill 2,$55")},
       ""},
      {"fill without its value", " fill 1\n", "", {}, "Syntax error."},
      {"fill with a value too large", " fill 2,256\n", "", {}, "Value not within allowed range."},
      {"fill with a count known only later", " fill n,0\nn equ 1\n", "", {}, "Undefined label."},
      {"align with a fill too large", " align 4,300\n", "", {}, "Value not within allowed range."},
  });
}

TEST(Extensions, TheDirectiveInTheSourceTurnsThemOn) {
  test::Result r =
      test::runInMemory({"prog.zlk"}, {{"prog.zlk", "; needs them\n#extensions ; from here on\n"
                                                    " rept 2\n nop\n endr\n.x bra .x\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // The .x label here has no ordinary label before it and still works: its branch offset $fe leads
  // back to itself.
  EXPECT_EQ("010120fe", hexOf(r.file("prog.bin")));
  // Each pass starts without them: a name before the line is ordinary in both.
  r = test::runInMemory({"prog.zlk"},
                        {{"prog.zlk", "rept nop\n bra rept\n#EXTENSIONS\n rept 1\n nop\n endr\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // The branch at address 1 has offset $fd, and 3-3 is 0, the label named rept. The later rept
  // line, after the directive, repeats the nop once.
  EXPECT_EQ("0120fd01", hexOf(r.file("prog.bin")));
  // In the classic layout, upper case, with comment fields.
  r = test::runInMemory({"--motorola", "prog.zlk"},
                        {{"prog.zlk", "#EXTENSIONS\n IRP R,A,B  CLEAR BOTH\n CLR\\1\n ENDR\n"
                                      " REPT 2  TWICE\n NOP\n ENDR\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // The words after the operands, such as CLEAR BOTH, must not become further irp values: the
  // result is clra and clrb, then two nops.
  EXPECT_EQ("4f5f0101", hexOf(r.file("prog.bin")));
}

// Each name stands in the label column before a one-byte nop, so its address is $0100 plus its
// index in the array.
TEST(Extensions, WithoutThemTheNewNamesAreOrdinaryNames) {
  const char* names[] = {"assert", "elseif",  "endr",  "endw",   "error", "fill",
                         "ifb",    "ifnb",    "ifdef", "ifndef", "irp",   "message",
                         "rept",   "warning", "while", ".loop"};
  std::string source = " org $100\n";
  std::string object;
  for (const char* name : names) {
    source += std::string(name) + " nop\n";
    object += "01";
  }
  // Here error has index 4 and .loop index 15, giving $0104 and $010f. Adding or reordering names
  // changes these two words, so the expected object has to change with the array.
  source += " dw error,.loop\n";
  object += "0104010f";
  test::Result r = test::runInMemory({"prog.zlk"}, {{"prog.zlk", source}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(object, hexOf(r.file("prog.bin")));
  // A macro may be named so too.
  r = test::runInMemory({"prog.zlk"}, {{"prog.zlk", "fill macro\n db \\1\n endm\n fill 7\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  // With the extensions on, a fill with one operand is a syntax error, so the byte 07 shows that
  // the macro was expanded.
  EXPECT_EQ("07", hexOf(r.file("prog.bin")));
  // With them, they are reserved.
  r = test::runInMemory({"--extensions", "prog.zlk"}, {{"prog.zlk", "error nop\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("Opcode may not be used as label."));
}

TEST(Extensions, TheGnuFormPlacesALineOfARepeatBlockWhereItIsWritten) {
  test::Result r = test::runInMemory({"--extensions", "--diagnostics=gnu", "-q", "prog.zlk"},
                                     {{"prog.zlk", " nop\n rept 2\n foo\n endr\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.progress, HasSubstr("prog.zlk:3:2: error: unknown mnemonic 'foo'\n foo\n ^~~\n"
                                    "prog.zlk:4:1: note: in round 2 of this rept block\n"));
}

} // namespace
} // namespace zelk
