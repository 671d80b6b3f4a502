#include "sim/expression.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk {
namespace {

// Names a and loop, and memory whose byte at each address is its low byte.
ExpressionContext testContext() {
  ExpressionContext context;
  context.name = [](std::string_view name) -> std::optional<std::int32_t> {
    const std::map<std::string_view, std::int32_t> names = {
        {"a", 0x2a}, {"loop", 0xe010}, {"pc", 0xe000}};
    auto found = names.find(name);
    return found == names.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
  };
  context.memory = [](std::uint16_t address) { return static_cast<std::uint8_t>(address); };
  return context;
}

TEST(Expression, ValuesAndPrecedence) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      // Numbers in every form of the command line.
      {"42", 42},
      {"$2a", 42},
      {"0x2a", 42},
      {"%101010", 42},
      {"@52", 42},
      {"052", 42},
      // Names, and registers written as other debuggers do.
      {"a", 0x2a},
      {"$pc", 0xe000},
      {"loop+2", 0xe012},
      {"$a", 10},
      // C's precedence and associativity.
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-3-2", 5},
      {"1<<4|1", 17},
      {"7&3^1", 2},
      {"a==42 && loop>pc", 1},
      {"a!=42 || 0", 0},
      {"-1", -1},
      {"!0", 1},
      {"~0", -1},
      {"17%5", 2},
      {"3 <= 3", 1},
      {"1 << 40", 0},
      // Memory: a byte, a word high byte first, of any expression.
      {"*$1234", 0x34},
      {"**$1234", 0x3435},
      {"*(loop+1)", 0x11},
      {"*loop == $10", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string fault;
    std::optional<std::int32_t> value = evaluateExpression(c.text, testContext(), fault);
    ASSERT_TRUE(value) << fault;
    EXPECT_EQ(c.value, *value);
  }
}

TEST(Expression, Faults) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"", "an expression is missing"},   {"1 +", "an expression is missing"},
      {"(1", "a ')' is missing"},         {"1/0", "division by zero"},
      {"5 % (a-42)", "division by zero"}, {"nothing", "no register, flag or label nothing"},
      {"1 2", "unexpected '2'"},          {"$g", "not a number: $g"},
      {"#1", "unexpected '#1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string fault;
    EXPECT_FALSE(evaluateExpression(c.text, testContext(), fault));
    EXPECT_EQ(c.fault, fault);
  }
  // A line of a hundred thousand parentheses or signs is refused, not a crash.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string fault;
  EXPECT_FALSE(evaluateExpression(deep, testContext(), fault));
  EXPECT_EQ("the expression nests too deeply", fault);
  EXPECT_FALSE(evaluateExpression(std::string(100000, '-') + "1", testContext(), fault));
}

} // namespace
} // namespace zelk
