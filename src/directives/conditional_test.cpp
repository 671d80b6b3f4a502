#include "directives/conditional.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

// Feeds a script to the handlers the way the statement processor does: "if n" (n a number, or
// "?" for a forward reference), "else" and "endif" always run; any other word stands for a line
// of text, which is assembled only while the conditional state says so. The result names the
// assembled lines in order, each error as "!n" where it happened, and the state at the end.
std::string runScript(Assembler& as, const std::vector<std::string>& lines) {
  std::string trace;
  auto note = [&trace](const std::string& item) {
    trace += trace.empty() ? "" : " ";
    trace += item;
  };
  for (const std::string& line : lines) {
    ErrorCode error = ErrorCode::None;
    if (line.rfind("if ", 0) == 0) {
      std::string operand = line.substr(3);
      if (operand == "?")
        EXPECT_EQ(ErrorCode::None, as.values.pushUnresolved());
      else
        EXPECT_EQ(ErrorCode::None, as.values.pushNumber(std::stoi(operand)));
      error = ifDirective(as, 0);
    } else if (line == "else") {
      error = elseDirective(as, 0);
    } else if (line == "endif") {
      error = endifDirective(as, 0);
    } else if (as.conditions.isAssembling()) {
      note(line);
    }
    EXPECT_TRUE(as.values.empty()) << line;
    if (error != ErrorCode::None) {
      char mark[8];
      std::snprintf(mark, sizeof mark, "!%d", errorNumber(error));
      note(mark);
    }
  }
  char state[48];
  std::snprintf(state, sizeof state, "| level %d skip %u", as.conditions.conditionLevel,
                static_cast<unsigned>(as.conditions.skipDepth));
  note(state);
  return trace;
}

// A script as one line, statements separated by " / ".
std::vector<std::string> split(const std::string& script) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = script.find(" / ", start);
    lines.push_back(script.substr(start, end - start));
    if (end == std::string::npos)
      return lines;
    start = end + 3;
  }
}

std::vector<std::string> repeated(const std::string& line, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), line);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Conditional, BlocksSelectTheAssembledLines) {
  struct Case {
    const char* script;
    const char* trace;
  };
  const Case cases[] = {
      // One block: the condition, its else, every further else switching back.
      {"if 1 / a / endif / b", "a b | level 0 skip 0"},
      {"if 0 / a / endif / b", "b | level 0 skip 0"},
      {"if 0 / a / else / b / endif / c", "b c | level 0 skip 0"},
      {"if 1 / a / else / b / endif / c", "a c | level 0 skip 0"},
      {"if 1 / a / else / b / else / c / endif / d", "a c d | level 0 skip 0"},
      {"if 0 / a / else / b / else / c / else / d / endif", "b d | level 0 skip 0"},
      // Any non-zero number is true, not only its low bits; a forward reference is false.
      {"if -1 / a / endif", "a | level 0 skip 0"},
      {"if 256 / a / endif", "a | level 0 skip 0"},
      {"if -2147483648 / a / endif", "a | level 0 skip 0"},
      {"if ? / a / else / b / endif", "b | level 0 skip 0"},
      // Nested blocks in assembled text each keep their own state.
      {"if 1 / if 0 / a / endif / b / endif / c", "b c | level 0 skip 0"},
      {"if 1 / a / if 0 / b / else / c / endif / d / else / e / endif / f",
       "a c d f | level 0 skip 0"},
      {"if 0 / a / else / if 1 / b / else / c / endif / d / endif", "b d | level 0 skip 0"},
      // Inside a false block nothing is assembled, and a nested endif closes only its own block.
      {"if 0 / a / if 1 / b / endif / c / endif / d", "d | level 0 skip 0"},
      {"if 0 / if 1 / a / else / b / endif / c / else / d / endif", "d | level 0 skip 0"},
      {"if 0 / if 0 / a / else / b / else / c / endif / d / endif", "| level 0 skip 0"},
      {"if 0 / if 1 / if 1 / a / endif / endif / b / else / c / endif", "c | level 0 skip 0"},
      // Without an open block else and endif are refused and change nothing.
      {"endif / a", "!20 a | level 0 skip 0"},
      {"else / a", "!20 a | level 0 skip 0"},
      {"if 1 / endif / endif / else / a", "!20 !20 a | level 0 skip 0"},
      // A block left open stays open at the end.
      {"if 1 / a", "a | level 1 skip 0"},
      {"if 0 / if 1 / a", "| level 1 skip 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Assembler as;
    EXPECT_EQ(c.trace, runScript(as, split(c.script)));
  }
}

TEST(Conditional, TenthLevelInAssembledTextOpensNoBlock) {
  Assembler as;
  // The tenth if is refused; its lines, its else and its endif belong to the ninth block.
  std::vector<std::string> script =
      repeated("if 1", 9) + split("a / if 0 / b / else / c / endif / d");
  EXPECT_EQ("a !5 b d | level 8 skip 0", runScript(as, script));
  EXPECT_EQ("| level 0 skip 0", runScript(as, repeated("endif", 8)));
}

TEST(Conditional, TenthLevelInSkippedTextIsOnlyCounted) {
  Assembler as;
  std::vector<std::string> script =
      repeated("if 1", 8) + split("if 0 / if 1 / a / endif / b / else / c / endif");
  EXPECT_EQ("c | level 8 skip 0", runScript(as, script));
}

TEST(Conditional, SkippedNestingCountsBeyondSixteenBits) {
  // Deep nesting in skipped text opens no block, so only the counter limits it; a counter that
  // wrapped would reopen the skipped block before all its endifs were read.
  for (int depth : {1000, 70000}) {
    SCOPED_TRACE(depth);
    Assembler as;
    EXPECT_EQ("| level 1 skip " + std::to_string(depth),
              runScript(as, split("if 0") + repeated("if 1", depth)));
    EXPECT_EQ("| level 1 skip 1", runScript(as, repeated("endif", depth - 1) + split("a / else")));
    EXPECT_EQ("| level 1 skip 0", runScript(as, split("endif / b")));
    EXPECT_EQ("c | level 0 skip 0", runScript(as, split("else / c / endif")));
  }
}

TEST(Conditional, ConditionOfAnIfInSkippedTextIsIgnored) {
  // The operand is taken off the stack in either case, so the next statement starts clean.
  Assembler as;
  EXPECT_EQ("| level 1 skip 2", runScript(as, split("if 0 / if 1 / if ?")));
  EXPECT_EQ(ErrorCode::None, as.values.pushNumber(1));
  EXPECT_EQ(ErrorCode::None, as.values.pushNumber(2));
  EXPECT_EQ(ErrorCode::None, ifDirective(as, 0));
  EXPECT_TRUE(as.values.empty());
  EXPECT_EQ(3u, as.conditions.skipDepth);
}

} // namespace
} // namespace zelk
