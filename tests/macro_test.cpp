// Macros: definitions, invocations with their arguments, local labels, nesting and errors.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;
using ::testing::HasSubstr;
using ::testing::Not;

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  return text;
}

TEST(Macro, ParametersAreReplacedByTheArguments) {
  test::Result r = assemble("add2 macro dest,src\n ldaa src\n adda #2\n staa dest\n endm\n"
                            " add2 $10,$20\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0x96, 0x20, 0x8b, 0x02, 0x97, 0x10}), r.file("prog.bin"));
}

TEST(Macro, ArgumentsSplitAtCommasOutsideQuotesAndParentheses) {
  struct Case {
    const char* invocation;
    int value;
  };
  const Case counts[] = {
      {" n", 0},     {" n a,,b", 3},      {" n a,", 1},           {" n (a,b),c", 2},
      {" n ','", 1}, {" n \"a,b\",c", 2}, {" n a ; two,three", 2}};
  for (const Case& c : counts) {
    SCOPED_TRACE(c.invocation);
    test::Result r = assemble(std::string("n macro\n db \\0\n endm\n") + c.invocation + "\n");
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(bytes({c.value}), r.file("prog.bin"));
  }
  test::Result text = assemble("v macro\n db \\1,\\2\n endm\n v (1+2)*3, 4\n");
  EXPECT_EQ(bytes({9, 4}), text.file("prog.bin"));
  test::Result missing = assemble("v macro\n db 1\\2\n endm\n v 5\n");
  EXPECT_EQ(bytes({1}), missing.file("prog.bin")) << "a missing argument is empty";
}

TEST(Macro, LocalLabelsAreNumberedPerInvocation) {
  test::Result r = assemble("wait macro count\n local loop\n ldab #count\nloop    decb\n"
                            " bne loop\n endm\n wait 3\n wait 4\n dw loop0001,loop0002\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({0xc6, 3, 0x5a, 0x26, 0xfd, 0xc6, 4, 0x5a, 0x26, 0xfd, 0x00, 0x02, 0x00, 0x07}),
            r.file("prog.bin"));
}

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

TEST(Macro, RedefinitionReplacesTheBodyForBothPasses) {
  test::Result r = assemble("m macro\n db 1\n endm\n m\nm macro\n db 2\n endm\n m\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({2, 2}), r.file("prog.bin"));
}

TEST(Macro, ExitmAbandonsTheBodyAndOpenIfBlocksEndWithIt) {
  test::Result r = assemble("m macro\n db 1\n if 1\n exitm\n db 2\n endm\n m\n db 3\n");
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ(bytes({1, 3}), r.file("prog.bin"));
  test::Result open = assemble("m macro\n if 0\n if 1\n endm\n m\n if 0\n db 9\n endif\n db 4\n");
  EXPECT_EQ(0, open.exitCode) << open.console;
  EXPECT_EQ(bytes({4}), open.file("prog.bin"));
}

TEST(Macro, TwentyNestedInvocationsAndNoMore) {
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
  std::string locals = " local a0";
  for (int i = 1; i < 21; ++i)
    locals += ",a" + std::to_string(i);
  EXPECT_EQ(4, assemble("m macro\n" + locals + "\n endm\n").exitCode);
  std::string body;
  for (int i = 0; i < 500; ++i)
    body += " nop ; padding\n";
  EXPECT_EQ(4, assemble("m macro\n" + body + " endm\n").exitCode);
}

TEST(Macro, ALabelInFrontOfEndmMakesItAnOrdinaryWord) {
  test::Result r = assemble("m macro\n nop\nlbl endm\n endm\n m\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("2:lbl endm<<\n\"prog.zlk\",5 (m) : No label allowed.\n"));
}

TEST(Macro, ExitmInAnIncludedFileIsOutsideTheMacro) {
  test::Result r = assemble("m macro\n include \"inc.zlk\"\n endm\n m\n", {}, "prog.zlk",
                            {{"inc.zlk", " exitm\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("\"inc.zlk\",1 : Endm, exitm or local used outside macro.\n"));
}

TEST(Macro, ADefinitionEndingWithItsFileIsAnError) {
  test::Result r =
      assemble(" include \"def.zlk\"\n m\n", {}, "prog.zlk", {{"def.zlk", "m macro\n db 7\n"}});
  EXPECT_EQ(3, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("Error in macro definition.\n"));
  EXPECT_THAT(r.console, Not(HasSubstr("Invalid mnemonic")))
      << "the partial body is stored, so m is a macro";
}

} // namespace
} // namespace zelk
