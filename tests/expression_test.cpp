// Operand expressions through the whole front end: lexer, parser and actions, read back as the
// 32-bit value a dd statement places, or as the error the statement reports.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zelk {
namespace {

struct Evaluation {
  bool ok = false;
  std::int32_t value = 0;
  std::string error; // the message of the first error reported
};

// Assembles "dd expression" at $0100 and reads the value back from the binary image.
Evaluation evaluate(const std::string& expression) {
  test::Result r = test::assemble(" org $100\n dd " + expression + "\n");
  Evaluation result;
  std::string bytes = r.file("prog.bin");
  if (r.exitCode == 0 && bytes.size() == 4) {
    result.ok = true;
    std::uint32_t value = 0;
    for (unsigned char byte : bytes)
      value = value << 8 | byte;
    result.value = static_cast<std::int32_t>(value);
    return result;
  }
  std::size_t at = r.console.find("\"prog.zlk\",2 : ");
  if (at != std::string::npos) {
    std::size_t start = at + 15;
    result.error = r.console.substr(start, r.console.find(".\n", start) - start);
  }
  return result;
}

constexpr std::int32_t minInt = INT32_MIN;

struct Case {
  const char* expression;
  std::int32_t value;     // the result, when error is empty
  const char* error = ""; // the message, when the expression fails
};

const Case cases[] = {
    // Numbers in every form
    {"0", 0},
    {"255", 255},
    {"$ff", 255},
    {"$FF", 255},
    {"$1234", 0x1234},
    {"@17", 15},
    {"@", 0},
    {"%101", 5},
    {"%", 0},
    {"0x1F", 31},
    {"0x", 0},
    {"00x10", 16},
    {"0b101", 5},
    {"0b", 0},
    {"16#FF", 255},
    {"16#ff", 255},
    {"2#101", 5},
    {"2#", 0},
    {"36#z", 35},
    {"36#Z", 35},
    {"8#777", 511},
    {"4294967295", -1},
    {"4294967296", 0},
    {"2147483648", minInt},
    {"$80000000", minInt},
    {"$123456789", 0x23456789},
    {"1x10", 0, "Invalid format"},
    {"1#0", 0, "Invalid format"},
    {"37#1", 0, "Invalid format"},
    {"0X10", 0, "Syntax error"},
    {"12ab", 0, "Syntax error"},
    {"$1G", 0, "Syntax error"},
    // Sums, products and their order
    {"1+2", 3},
    {"7-10", -3},
    {"3*4", 12},
    {"1+2*3", 7},
    {"(1+2)*3", 9},
    {"10-4-3", 3},
    {"100/10/5", 2},
    {"2*3%4", 2},
    {"2+3<<1", 10},
    {"1<<2+1", 8},
    {"2147483647+1", minInt},
    {"-2147483648-1", 2147483647},
    {"65536*65536", 0},
    {"65535*65535", -131071},
    // Division and remainder
    {"7/2", 3},
    {"-7/2", -3},
    {"7/-2", -3},
    {"-7/-2", 3},
    {"-7%2", -1},
    {"7%-2", 1},
    {"-7%-2", -1},
    {"7 % 2", 1},
    {"(5)%3", 2},
    {"5 %11", 5},
    {"%11", 3},
    {"$80000000/-1", minInt},
    {"$80000000%-1", 0},
    {"1/0", 0, "Division by zero"},
    {"1%0", 0, "Division by zero"},
    {"5/0 7", 0, "Division by zero"},
    {"0&&1/0", 0, "Division by zero"},
    // Shifts by the low 16 bits of the count, taken as unsigned
    {"1<<4", 16},
    {"1<<31", minInt},
    {"1<<32", 0},
    {"1<<-1", 0},
    {"1<<65536", 1},
    {"1<<$10001", 2},
    {"-16>>2", -4},
    {"256>>4", 16},
    {"-1>>40", -1},
    {"$40000000>>40", 0},
    {"8>>-65535", 4},
    {"-1<<1", -2},
    // Comparisons are signed and give 0 or 1
    {"2=2", 1},
    {"2!=2", 0},
    {"2=3", 0},
    {"1<2", 1},
    {"2<1", 0},
    {"-1<0", 1},
    {"$ffffffff<0", 1},
    {"3<=3", 1},
    {"3>=4", 0},
    {"5>3", 1},
    {"1<2<3", 1},
    {"3>2>1", 0},
    {"1+1=2", 1},
    {"1=1=1", 1},
    // Bitwise operators and their order: & before ^ before |
    {"$f0|$0f", 255},
    {"$ff&$0f", 15},
    {"$ff^$0f", 240},
    {"5&3|8", 9},
    {"1|2^3", 1},
    {"6^3&5", 7},
    {"1|2=2", 1},
    // Logical operators evaluate both sides
    {"3&&0", 0},
    {"2||0", 1},
    {"0||0", 0},
    {"1&&2", 1},
    {"0||1&&0", 0},
    {"1||0&&0", 1},
    {"1|0&&0", 0},
    // Prefixes
    {"!5", 0},
    {"!0", 1},
    {"~0", -1},
    {"~$ff", -256},
    {"-5", -5},
    {"- 5", -5},
    {"+5", 5},
    {"-(-1)", 1},
    {"!-1", 0},
    {"!~1", 0},
    {"~~5", 5},
    {"!!7", 1},
    {"~-1", 0},
    {"-$80000000", minInt},
    {"--1", 0, "Syntax error"},
    {"-~1", 0, "Syntax error"},
    {"-!1", 0, "Syntax error"},
    {"-hi 1", 0, "Syntax error"},
    {"+-1", 0, "Syntax error"},
    // hi and lo take a whole expression
    {"hi $1234", 0x12},
    {"lo $1234", 0x34},
    {"hi -1", 255},
    {"lo -1", 255},
    {"lo $12345", 0x45},
    {"hi $12345", 0x23},
    {"hi $1234+1", 0x12},
    {"lo 1+$ff", 0},
    {"(hi $1234)+1", 0x13},
    {"(lo 1)", 1},
    {"1+hi 2", 0, "Syntax error"},
    {"hi hi 1", 0, "Syntax error"},
    {"HI 1", 0, "Syntax error"},
    // Character constants
    {"'A'", 65},
    {"\"A\"", 65},
    {"''", 0},
    {"'AB'", 0x4142},
    {"'ABCD'", 0x41424344},
    {"'\\xff'", 255},
    {"'\\n'", 10},
    {"'\\xff\\xff'", -1},
    {"'\\x80\\x00'", -32768},
    {"'\\0'", 0},
    {"'\\65\\66'", 0x4142},
    {"'A'+1", 66},
    {"'\"'", 34},
    {"\"'\"", 39},
    {"'ABC'", 0, "Value not within allowed range"},
    {"'ABCDE'", 0, "Value not within allowed range"},
    {"'abc", 0, "Invalid format"},
    // The location counter
    {"*", 0x100},
    {"$", 0x100},
    {"*-$100", 0},
    {"*/2", 0x80},
    {"$ % 3", 1},
    {"*+*", 0x200},
    {"*2", 0, "Syntax error"},
    {"* % 2", 0, "Syntax error"},
    // Malformed operands
    {"1+", 0, "Syntax error"},
    {"(1", 0, "Syntax error"},
    {"1)", 0, "Syntax error"},
    {"1 2", 0, "Syntax error"},
    {"()", 0, "Syntax error"},
    {"#1", 0, "Syntax error"},
    {"x", 0, "Syntax error"},
    {"1,", 0, "Syntax error"},
    {",1", 0, "Syntax error"},
    {"[1]", 0, "Invalid format"},
    {"1 ; comment", 1},
    {"(((((((((((((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))))))))))))"
     "))",
     1},
};

TEST(Expressions, EvaluateTo32BitValuesOrTheirErrors) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Evaluation result = evaluate(c.expression);
    if (*c.error == '\0') {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(c.value, result.value);
    } else {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(c.error, result.error);
    }
  }
}

TEST(Expressions, ParserLimits) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "1" +
           std::string(static_cast<std::size_t>(depth), ')');
  };
  auto sums = [](int depth) {
    std::string text = "1";
    for (int i = 0; i < depth; ++i)
      text = "1+(" + text + ")";
    return text;
  };
  auto expression = [](const std::string& operand) {
    return test::assemble(" org $100\nv equ " + operand + "\n");
  };
  EXPECT_EQ(0, expression(nested(47)).exitCode);
  EXPECT_NE(std::string::npos, expression(nested(48)).console.find(": Stack overflow."));
  EXPECT_EQ(0, expression(sums(15)).exitCode);
  EXPECT_NE(std::string::npos, expression(sums(16)).console.find(": Stack overflow."));
}

TEST(Expressions, ForwardReferencesAreUnresolvedInPassOne) {
  // In pass 1 fwd is not known yet, so nothing is divided; in pass 2 it is 0.
  test::Result r = test::assemble(" dd fwd/0\nfwd equ 0\n");
  EXPECT_EQ(3, r.exitCode);
  EXPECT_NE(std::string::npos, r.console.find("1 error in pass 2.\n"));
  EXPECT_NE(std::string::npos, r.console.find("\"prog.zlk\",1 : Division by zero.\n"));
  test::Result later = test::assemble(" dd fwd*2,fwd\nfwd equ $1234\n");
  EXPECT_EQ(0, later.exitCode);
  EXPECT_EQ(std::string("\x00\x00\x24\x68\x00\x00\x12\x34", 8), later.file("prog.bin"));
}

} // namespace
} // namespace zelk
