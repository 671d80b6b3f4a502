// Macros: definitions, invocations with their arguments, local labels, nesting and errors.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;
using test::codeLine;
using test::pageHeader;
using test::structLine;
using test::textLine;
using test::valueLine;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each int is narrowed to one byte, so 0x8b can be written as it appears in an opcode table.
// Appending byte by byte keeps zero bytes, which a C string literal would end at, and so the
// result can be compared with a whole binary file, length included.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  return text;
}

// The invocation gives its arguments in the order dest, src, while the body uses src first. The
// bytes therefore show that replacement goes by name: ldaa takes $20 (96 20) and staa takes $10
// (97 10). Mixed-up parameters would swap the two operands.
TEST(Macro, ParametersAreReplacedByTheArguments) {
  test::Result r = assemble("add2 macro dest,src\n ldaa src\n adda #2\n staa dest\n endm\n"
                            " add2 $10,$20\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x96, 0x20, 0x8b, 0x02, 0x97, 0x10}), r.file("prog.bin"));
}

// The body emits \0, the number of arguments, as a single byte, so each invocation's count can be
// read straight from the binary.
TEST(Macro, ArgumentsSplitAtCommasOutsideQuotesAndParentheses) {
  struct Case {
    const char* invocation;
    int value;
  };
  // An empty argument between commas counts (a,,b gives 3), but an empty one after the last comma
  // does not (a, gives 1). A semicolon does not end the list: in the last case the comma behind it
  // still separates, which gives 2.
  const Case counts[] = {
      {" n", 0},     {" n a,,b", 3},      {" n a,", 1},           {" n (a,b),c", 2},
      {" n ','", 1}, {" n \"a,b\",c", 2}, {" n a ; two,three", 2}};
  for (const Case& c : counts) {
    SCOPED_TRACE(c.invocation);
    test::Result r = assemble(std::string("n macro\n db \\0\n endm\n") + c.invocation + "\n");
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(bytes({c.value}), r.file("prog.bin"));
  }
  // Parentheses only shield commas and stay part of the argument, so \1 becomes (1+2)*3 and yields
  // 9. The blank after the comma does no harm to the second value.
  test::Result text = assemble("v macro\n db \\1,\\2\n endm\n v (1+2)*3, 4\n");
  EXPECT_EQ(bytes({9, 4}), text.file("prog.bin"));
  // The body line turns into db 1 because \2 vanishes. Any text put in its place would change the
  // byte or cause an error.
  test::Result missing = assemble("v macro\n db 1\\2\n endm\n v 5\n");
  EXPECT_EQ(bytes({1}), missing.file("prog.bin")) << "a missing argument is empty";
}

// The local name loop becomes loop0001 in the first expansion and loop0002 in the second, and the
// final dw can refer to both from outside the macro. Each expansion takes five bytes with its
// label two bytes in, so the labels lie at 0 + 2 = 2 and 5 + 2 = 7. Both branches have the offset
// fd, three bytes back to their own decb.
TEST(Macro, LocalLabelsAreNumberedPerInvocation) {
  test::Result r = assemble("wait macro count\n local loop\n ldab #count\nloop    decb\n"
                            " bne loop\n endm\n wait 3\n wait 4\n dw loop0001,loop0002\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0xc6, 3, 0x5a, 0x26, 0xfd, 0xc6, 4, 0x5a, 0x26, 0xfd, 0x00, 0x02, 0x00, 0x07}),
            r.file("prog.bin"));
}

// The mark \? in the body stands for the invocation number in four digits, so the two calls define
// l0001 at 0 and l0002 at 1. If the count ran on into pass 2, that pass would meet l0003 and l0004
// instead of the labels pass 1 had defined.
TEST(Macro, InvocationNumbersAreTheSameInBothPasses) {
  test::Result r = assemble("n macro\nl\\? nop\n endm\n n\n n\n dw l0002\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x01, 0x01, 0x00, 0x01}), r.file("prog.bin"));
}

TEST(Macro, ALabelInFrontOfAMacroNameIsAnInvalidMnemonic) {
  test::Result labelled = assemble("m macro\n nop\n endm\nlbl m\n");
  EXPECT_THAT(labelled.console, HasSubstr("4:lbl m<<\n\"prog.zlk\",4 : Invalid mnemonic.\n"));
  test::Result early = assemble(" m\nm macro\n nop\n endm\n");
  EXPECT_THAT(early.console, HasSubstr("1: m<<\n\"prog.zlk\",1 : Invalid mnemonic.\n"));
}

TEST(Macro, ErrorsInsideAnExpansionNameTheInvokingLine) {
  test::Result r = assemble("m macro\n nop\n nop\n foo\n endm\n" + test::blankLines(34) + " m\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("3: foo<<\n\"prog.zlk\",40 (m) : Invalid mnemonic.\n"));
}

// A call expands the definition in force at its line, in pass 2 as in pass 1 (before, pass 2
// expanded the last one everywhere, and labels after a longer body were phase errors).
TEST(Macro, ACallExpandsTheDefinitionInForceInBothPasses) {
  // The first call places one byte and the second two, so fin lies at 3 and fdb gives 00 03.
  // Expanding the longer body for both calls would move fin to 4.
  test::Result r = assemble("m macro\n db 1\n endm\n m\nm macro\n db 2,3\n endm\n m\nfin db 4\n"
                            " fdb fin\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({1, 2, 3, 4, 0, 3}), r.file("prog.bin"));
}

TEST(Macro, ExitmAbandonsTheBodyAndOpenIfBlocksEndWithIt) {
  // The exitm leaves the if 1 without its endif. That block must not reach into the caller, whose
  // db 3 still has to be assembled.
  test::Result r = assemble("m macro\n db 1\n if 1\n exitm\n db 2\n endm\n m\n db 3\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({1, 3}), r.file("prog.bin"));
  // Here the body ends with two blocks open and its lines being skipped. Were they still open in
  // the caller, its endif would close just one block and db 4 would be skipped too. The single
  // byte 4 shows that the caller's own if 0 starts from a clean state.
  test::Result open = assemble("m macro\n if 0\n if 1\n endm\n m\n if 0\n db 9\n endif\n db 4\n");
  EXPECT_EQ(0, open.exitCode) << open.console;
  EXPECT_EQ(bytes({4}), open.file("prog.bin"));
}

TEST(Macro, TwentyNestedInvocationsAndNoMore) {
  // Each expansion raises depth by one, so the macro invokes itself until depth reaches the given
  // level. The exitm sits inside an open if, so this source also relies on open blocks ending with
  // the body. The leading set puts depth back to 0 for pass 2.
  auto nesting = [](int levels) {
    return "depth set 0\nr macro\ndepth set depth+1\n if depth>=" + std::to_string(levels) +
           "\n exitm\n endif\n r\n endm\n r\n";
  };
  test::Result twenty = assemble(nesting(20));
  EXPECT_EQ(0, twenty.exitCode) << twenty.console;
  test::Result deep = assemble(nesting(21));
  EXPECT_EQ(3, deep.exitCode);
  EXPECT_THAT(deep.console,
              HasSubstr("5: r<<\n\"prog.zlk\",9 (r) : Include file nesting limit reached.\n"
                        "9 lines read, 1 error in pass 1.\n"));
}

TEST(Macro, DefinitionErrors) {
  struct Case {
    const char* source;
    const char* message;
    int exitCode;
  };
  // An empty message means that the definition must be accepted: nine parameters pass and a tenth
  // runs out of room. That case ends with exit code 4, while the faults in the source text give 3.
  // Outside a macro, a bare local is reported as misplaced, but local with a name as a syntax
  // error.
  const Case cases[] = {
      {"m macro a b\n endm\n", "Syntax error", 3},
      {"m macro ,a\n endm\n", "Syntax error", 3},
      {"m macro a,b,c,d,e,f,g,h,i\n endm\n", "", 0},
      {"m macro a,b,c,d,e,f,g,h,i,j\n endm\n", "No memory", 4},
      {" macro\n endm\n", "Label must be present", 3},
      {"m equ 1\nm macro\n endm\n", "Redefinition of label", 3},
      {"m macro\n nop\n", "Error in macro definition", 3},
      {" endm\n", "Endm, exitm or local used outside macro", 3},
      {" local\n", "Endm, exitm or local used outside macro", 3},
      {" local x\n", "Syntax error", 3},
      {" exitm\n", "Endm, exitm or local used outside macro", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = assemble(c.source);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.console;
    if (*c.message != '\0') {
      EXPECT_THAT(r.console, HasSubstr(std::string(" : ") + c.message + ".\n"));
    }
  }
  // The names a0 to a20 are 21 locals, one more than a macro may have. No call follows, so the
  // failure comes from reading the definition.
  std::string locals = " local a0";
  for (int i = 1; i < 21; ++i)
    locals += ",a" + std::to_string(i);
  EXPECT_EQ(4, assemble("m macro\n" + locals + "\n endm\n").exitCode);
  // The body has a size limit too: 500 lines of 15 characters, newlines included, make 7500
  // characters, and exceeding the limit ends the run with code 4.
  std::string body;
  for (int i = 0; i < 500; ++i)
    body += " nop ; padding\n";
  EXPECT_EQ(4, assemble("m macro\n" + body + " endm\n").exitCode);
}

// A local list is read by the rules of the parameter list, and its echo marks the token out of
// place the same way.
TEST(Macro, ErrorsInParameterAndLocalListsMarkTheTokenOutOfPlace) {
  // Twenty-one names, n1 to n21, joined by commas. The last is the first one over the limit, so
  // the mark is expected right behind n21 and before the further ,x.
  std::string names;
  for (int i = 1; i <= 21; ++i) {
    names += i > 1 ? ",n" : "n";
    names += std::to_string(i);
  }
  struct Case {
    std::string definition;
    std::string echo;
    const char* message;
  };
  // The mark << goes directly behind the offending token, ahead of any blanks and comment that
  // follow it. For a,,b that token is the second comma. The macros are never invoked, so the local
  // lines are checked during the definition, and the location carries the plain file line without
  // a macro name.
  const Case cases[] = {
      {"m\tmacro a b ; c\n", "1:m\tmacro a b<< ; c\n", "\"prog.zlk\",1 : Syntax error.\n"},
      {"m\tmacro\n\tlocal a b ; c\n", "2:\tlocal a b<< ; c\n", "\"prog.zlk\",2 : Syntax error.\n"},
      {"m\tmacro\n\tlocal a,,b\n", "2:\tlocal a,,<<b\n", "\"prog.zlk\",2 : Syntax error.\n"},
      {"m\tmacro\n\tlocal " + names + ",x\n", "2:\tlocal " + names + "<<,x\n",
       "\"prog.zlk\",2 : No memory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo);
    // With -q the console text begins with the error echo, which lets StartsWith check that
    // nothing comes before it.
    test::Result r = assemble(c.definition + "\tnop\n\tendm\n", {"-q"});
    EXPECT_THAT(r.console, StartsWith(c.echo + c.message));
  }
}

TEST(Macro, ALabelInFrontOfEndmMakesItAnOrdinaryWord) {
  test::Result r = assemble("m macro\n nop\nlbl endm\n endm\n m\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("2:lbl endm<<\n\"prog.zlk\",5 (m) : No label allowed.\n"));
}

// An include file opened from an expansion is not part of the body, so exitm cannot end the macro
// from there. The location names the include file and its own line rather than the invoking line.
TEST(Macro, ExitmInAnIncludedFileIsOutsideTheMacro) {
  test::Result r = assemble("m macro\n include \"inc.zlk\"\n endm\n m\n", {}, "prog.zlk",
                            {{"inc.zlk", " exitm\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("\"inc.zlk\",1 : Endm, exitm or local used outside macro.\n"));
}

// A definition cannot continue in the including file: the end of def.zlk closes it with an error.
TEST(Macro, ADefinitionEndingWithItsFileIsAnError) {
  test::Result r =
      assemble(" include \"def.zlk\"\n m\n", {}, "prog.zlk", {{"def.zlk", "m macro\n db 7\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("Error in macro definition.\n"));
  EXPECT_THAT(r.console, Not(HasSubstr("Invalid mnemonic")))
      << "the partial body is stored, so m is a macro";
}

// A definition lists its macro line (whose label names the macro, not an address), its body
// and its endm line. An invocation lists its own line; the lines of the expansion follow with
// the '>' mark only with -m. The line that ends a body belongs to the caller.
TEST(Macro, ExpansionLinesAreListedWithTheirMarkOnlyWithM) {
  const std::string source = "add2 macro dest,src\n ldaa src\n adda #2\n staa dest\n endm\n"
                             " add2 $10,$20\n nop\n";
  std::string definition = textLine("add2 macro dest,src") + textLine(" ldaa src") +
                           textLine(" adda #2") + textLine(" staa dest") + textLine(" endm") +
                           textLine(" add2 $10,$20");
  std::string expansion = codeLine(0, "9620", " ldaa $20", '>') +
                          codeLine(2, "8b02", " adda #2", '>') +
                          codeLine(4, "9710", " staa $10", '>');
  // The blank in front of endm is stored as the end of the body and makes up this line, which
  // appears unmarked with or without -m. The three instructions take six bytes, so the nop lies at
  // 6.
  std::string after = textLine(" ") + codeLine(6, "01", " nop");
  test::Result marked = assemble(source, {"-l-", "-m"});
  EXPECT_EQ(0, marked.exitCode) << marked.console;
  EXPECT_EQ(pageHeader(1) + definition + expansion + after, marked.console);
  test::Result plain = assemble(source, {"-l-"});
  EXPECT_EQ(pageHeader(1) + definition + after, plain.console);
  // The -m option may change the listing only, never the code.
  EXPECT_EQ(marked.file("prog.bin"), plain.file("prog.bin"));
}

// Nested macros with local labels, conditionals inside a body and structure members as
// offsets: the bytes, and the whole -m listing with every line of every expansion.
TEST(Macro, NestedExpansionsWithLocalsConditionalsAndStructures) {
  // The structure makes next 0, value 2 and node 3, its size. The macro copy tests \0, its
  // argument count, so copy next loads from offset 0 and a bare copy from offset 2. Each expansion
  // of both takes 12 bytes; with ldx before them and ldab after them, table lies at $100 + 3 + 24
  // + 2 = $11d.
  const std::string source = "; linked nodes\n"
                             "        struct  node\n"
                             "        dw      next\n"
                             "        db      value\n"
                             "        end     struct\n"
                             "clear   macro   count\n"
                             "        local   loop\n"
                             "        ldab    #count\n"
                             "loop    clr     0,x\n"
                             "        inx\n"
                             "        decb\n"
                             "        bne     loop\n"
                             "        endm\n"
                             "copy    macro   off\n"
                             "        if      \\0\n"
                             "        ldaa    off,x\n"
                             "        else\n"
                             "        ldaa    value,x\n"
                             "        endif\n"
                             "        endm\n"
                             "both    macro   n\n"
                             "        copy    next\n"
                             "        clear   n\n"
                             "        copy\n"
                             "        endm\n"
                             "        org     $100\n"
                             "start   ldx     #table\n"
                             "        both    node\n"
                             "        both    2\n"
                             "        ldab    #node\n"
                             "table   db      0\n";
  test::Result r = assemble(source, {"-l", "-m"});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0xce, 0x01, 0x1d, 0xa6, 0x00, 0xc6, 0x03, 0x6f, 0x00, 0x08,
                   0x5a, 0x26, 0xfa, 0xa6, 0x02, 0xa6, 0x00, 0xc6, 0x02, 0x6f,
                   0x00, 0x08, 0x5a, 0x26, 0xfa, 0xa6, 0x02, 0xc6, 0x03, 0x00}),
            r.file("prog.bin"));
  // The body of copy ends with the blanks in front of its endm, which make the last line of
  // each expansion of copy (listed in both's expansion) and of both (listed as a file line).
  const std::string blanks(8, ' ');
  // Numbers are given in the order of invocation, nested ones included: both 1, copy 2, clear 3,
  // copy 4, hence loop0003, and loop0007 the second time. Skipped branches are listed with their
  // arguments replaced, even as ldaa ,x, but the local line does not appear in an expansion. The
  // pass-1 summary and 61 listed lines fill the 62 lines that a 65-line page has below its header.
  std::string expected =
      pageHeader(1) + "31 lines read, no errors in pass 1.\n" + textLine("; linked nodes") +
      structLine(0, "        struct  node") + structLine(0, "        dw      next") +
      structLine(2, "        db      value") + textLine("        end     struct") +
      textLine("clear   macro   count") + textLine("        local   loop") +
      textLine("        ldab    #count") + textLine("loop    clr     0,x") +
      textLine("        inx") + textLine("        decb") + textLine("        bne     loop") +
      textLine("        endm") + textLine("copy    macro   off") + textLine("        if      \\0") +
      textLine("        ldaa    off,x") + textLine("        else") +
      textLine("        ldaa    value,x") + textLine("        endif") + textLine("        endm") +
      textLine("both    macro   n") + textLine("        copy    next") +
      textLine("        clear   n") + textLine("        copy") + textLine("        endm") +
      valueLine(0x100, "        org     $100") +
      codeLine(0x100, "ce011d", "start   ldx     #table") + textLine("        both    node") +
      // both node: invocations 1 to 4
      textLine("        copy    next", '>') + textLine("        if      1", '>') +
      codeLine(0x103, "a600", "        ldaa    next,x", '>') + textLine("        else", '>') +
      textLine("        ldaa    value,x", '>') + textLine("        endif", '>') +
      textLine(blanks, '>') + textLine("        clear   node", '>') +
      codeLine(0x105, "c603", "        ldab    #node", '>') +
      codeLine(0x107, "6f00", "loop0003 clr     0,x", '>') +
      codeLine(0x109, "08", "        inx", '>') + codeLine(0x10a, "5a", "        decb", '>') +
      codeLine(0x10b, "26fa", "        bne     loop0003", '>') + textLine(blanks, '>') +
      textLine("        copy", '>') + textLine("        if      0", '>') +
      textLine("        ldaa    ,x", '>') + textLine("        else", '>') +
      codeLine(0x10d, "a602", "        ldaa    value,x", '>') + textLine("        endif", '>') +
      textLine(blanks, '>') + textLine(blanks) + textLine("        both    2") +
      // both 2: invocations 5 to 8; the first page is full after the loop line
      textLine("        copy    next", '>') + textLine("        if      1", '>') +
      codeLine(0x10f, "a600", "        ldaa    next,x", '>') + textLine("        else", '>') +
      textLine("        ldaa    value,x", '>') + textLine("        endif", '>') +
      textLine(blanks, '>') + textLine("        clear   2", '>') +
      codeLine(0x111, "c602", "        ldab    #2", '>') +
      codeLine(0x113, "6f00", "loop0007 clr     0,x", '>') + pageHeader(2) +
      codeLine(0x115, "08", "        inx", '>') + codeLine(0x116, "5a", "        decb", '>') +
      codeLine(0x117, "26fa", "        bne     loop0007", '>') + textLine(blanks, '>') +
      textLine("        copy", '>') + textLine("        if      0", '>') +
      textLine("        ldaa    ,x", '>') + textLine("        else", '>') +
      codeLine(0x119, "a602", "        ldaa    value,x", '>') + textLine("        endif", '>') +
      textLine(blanks, '>') + textLine(blanks) + codeLine(0x11b, "c603", "        ldab    #node") +
      codeLine(0x11d, "00", "table   db      0") + "No errors in pass 2.\n" +
      "Wrote binary from address $0100 through $011d.\nTotal size 30 bytes.\n\f";
  EXPECT_EQ(expected, r.listing());
}

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i)
    all += text;
  return all;
}

// Invocation numbers take five digits from 10000 on, and the labels stay unique. A long body
// line counts every digit it receives: a line that the numbers fill is cut before the number
// that no longer fits, and the next line goes on at its question mark (skipped here, as it is
// no statement).
TEST(Macro, TenThousandInvocationsKeepTheirLocalLabelsApart) {
  // The comment line full of \? stands in an if 0 block, so the piece cut off from it is skipped
  // instead of being assembled as a statement.
  std::string source = "m macro\n local here\nhere    bra here\n if 0\n;" + repeated("\\?", 60) +
                       "\n endif\n endm\n" + repeated(" m\n", 10001) +
                       " dw here0001,here9999,here10000,here10001\n";
  test::Result r = assemble(source, {"-l", "-m"});
  // The listing of so many calls is huge, so a failure shows only the start of the console text.
  EXPECT_EQ(0, r.exitCode) << r.console.substr(0, 500);
  // Invocation k places its two bytes at 2 (k - 1).
  EXPECT_THAT(r.file("prog.bin"),
              EndsWith(bytes({0x20, 0xfe, 0x00, 0x00, 0x4e, 0x1c, 0x4e, 0x1e, 0x4e, 0x20})));
  // 10001 branches of two bytes and four words make 20002 + 8 = 20010 bytes.
  EXPECT_EQ(20010u, r.file("prog.bin").size());
  const std::string& listing = r.listing();
  EXPECT_THAT(listing, HasSubstr(codeLine(0, "20fe", "here0001 bra here0001", '>')));
  EXPECT_THAT(listing, HasSubstr(codeLine(0x4e1e, "20fe", "here10000 bra here10000", '>')));
  // 60 numbers of four digits fit one line; of five digits 49 do, and the rest follows.
  std::string four = std::string(";").append(repeated("9999", 60));
  // The semicolon and 49 numbers make 246 characters, and a fiftieth number would make 251. That
  // fiftieth mark leaves only its question mark on the next line, followed by the remaining 60 -
  // 50 = 10 numbers.
  std::string five = std::string(";").append(repeated("10000", 49));
  std::string rest = std::string("?").append(repeated("10000", 10));
  // The listing shows only the first 54 characters of a source line, so the full length cannot be
  // seen here. That endif follows directly is what proves that the line with four-digit numbers
  // was not split.
  EXPECT_THAT(listing, HasSubstr(textLine(four.substr(0, 54), '>') + textLine(" endif", '>')));
  EXPECT_THAT(listing, HasSubstr(textLine(five.substr(0, 54), '>') + textLine(rest, '>') +
                                 textLine(" endif", '>')));
}

// A set line shows its value in place of an address and code, and it must bear the > mark like any
// other line of an expansion. Without -m it disappears from the listing, leaving just the blank
// that stood before endm.
TEST(Macro, ValueLinesOfAnExpansionCarryTheMark) {
  const std::string source = "v macro\nval set \\1\n endm\n v 7\n";
  std::string definition =
      textLine("v macro") + textLine("val set \\1") + textLine(" endm") + textLine(" v 7");
  test::Result marked = assemble(source, {"-l-", "-m"});
  EXPECT_EQ(0, marked.exitCode) << marked.console;
  EXPECT_EQ(pageHeader(1) + definition + valueLine(7, "val set 7", '>') + textLine(" "),
            marked.console);
  test::Result plain = assemble(source, {"-l-"});
  EXPECT_EQ(pageHeader(1) + definition + textLine(" "), plain.console);
}

} // namespace
} // namespace zelk
