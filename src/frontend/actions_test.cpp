/*
 * Checks the semantic actions one at a time, without a parser: each test puts operands on the
 * value stack of an Assembler, calls runAction as a reduction would, and compares the error code
 * and the state left behind. The expression tests are tables of cases, with a fresh Assembler for
 * each case and a value underneath that the action must not touch. The structure tests share one
 * Assembler through a fixture, because a definition builds up over several calls: a begin sets the
 * name and offset, then members and alignments move that offset. Names go on the stack before the
 * number that belongs to them.
 */
#include "frontend/actions.h"

#include "core/assembler.h"
#include "frontend/lexer_test_support.h"
#include "frontend/tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace zelk {
namespace {

// The two ends of the 32-bit range, where signed arithmetic would overflow; the tables use them to
// pin down wrap-around results.
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

/// An operand of a case: a number, or nothing for an Unresolved value.
using Operand = std::optional<std::int32_t>;
// Converts to an empty Operand, so a case table can name a forward reference in the same column as
// a number.
constexpr std::nullopt_t unresolved = std::nullopt;

// Returns void because ASSERT_EQ needs it. A failed push therefore leaves only this helper, and
// the calling test goes on with a shorter stack.
void push(Assembler& as, Operand operand) {
  ErrorCode pushed = operand ? as.values.pushNumber(*operand) : as.values.pushUnresolved();
  ASSERT_EQ(ErrorCode::None, pushed);
}

// Narrows the token code to the argument type of runAction, which is how ApplyOperator and
// ApplyPrefix learn the operator.
std::int16_t code(Token token) { return static_cast<std::int16_t>(tokenCode(token)); }

TEST(Actions, TwoOperandOperators) {
  struct Case {
    Operand left;
    Token op;
    Operand right;
    ErrorCode error;
    std::string stack; ///< what is left above the value underneath
  };
  // The unresolved cases also fix the order of the checks: an unresolved value divided by 0 gives
  // an unresolved result, so the test for unresolved operands must come before the test for a zero
  // divisor. For shifts, a count of -1 is 65535 in its low 16 bits and shifts everything out,
  // while 0x10001 counts as 1 and turns 1 into 2.
  const Case cases[] = {
      {6, Token::Bar, 9, ErrorCode::None, "15"},
      {5, Token::Caret, 3, ErrorCode::None, "6"},
      {6, Token::Ampersand, 3, ErrorCode::None, "2"},
      {2, Token::Equal, 2, ErrorCode::None, "1"},
      {2, Token::Equal, 3, ErrorCode::None, "0"},
      {2, Token::NotEqual, 3, ErrorCode::None, "1"},
      // Comparisons are signed.
      {-1, Token::Less, 0, ErrorCode::None, "1"},
      {int32Max, Token::Less, int32Min, ErrorCode::None, "0"},
      {-1, Token::Greater, 0, ErrorCode::None, "0"},
      {2, Token::LessEqual, 2, ErrorCode::None, "1"},
      {1, Token::GreaterEqual, 2, ErrorCode::None, "0"},
      // Shifts count with the low 16 bits of R, unsigned.
      {1, Token::ShiftLeft, 31, ErrorCode::None, "-2147483648"},
      {1, Token::ShiftLeft, 32, ErrorCode::None, "0"},
      {1, Token::ShiftLeft, -1, ErrorCode::None, "0"},
      {1, Token::ShiftLeft, 0x10001, ErrorCode::None, "2"},
      {-8, Token::ShiftRight, 1, ErrorCode::None, "-4"},
      {-1, Token::ShiftRight, 40, ErrorCode::None, "-1"},
      {8, Token::ShiftRight, 40, ErrorCode::None, "0"},
      {int32Min, Token::ShiftRight, 31, ErrorCode::None, "-1"},
      // Sums, differences and products wrap around at 32 bits.
      {int32Max, Token::Plus, 1, ErrorCode::None, "-2147483648"},
      {int32Min, Token::Minus, 1, ErrorCode::None, "2147483647"},
      {0x10000, Token::Star, 0x10000, ErrorCode::None, "0"},
      {-3, Token::Star, 7, ErrorCode::None, "-21"},
      // Division truncates; the remainder has the sign of L.
      {-7, Token::Slash, 2, ErrorCode::None, "-3"},
      {7, Token::Slash, -2, ErrorCode::None, "-3"},
      {-7, Token::Percent, 2, ErrorCode::None, "-1"},
      {7, Token::Percent, -2, ErrorCode::None, "1"},
      {int32Min, Token::Slash, -1, ErrorCode::None, "-2147483648"},
      {int32Min, Token::Percent, -1, ErrorCode::None, "0"},
      {1, Token::Slash, 0, ErrorCode::DivisionByZero, ""},
      {5, Token::Percent, 0, ErrorCode::DivisionByZero, ""},
      // Logical operators give 0 or 1.
      {3, Token::LogicalAnd, 0, ErrorCode::None, "0"},
      {-1, Token::LogicalAnd, 5, ErrorCode::None, "1"},
      {2, Token::LogicalOr, 0, ErrorCode::None, "1"},
      {0, Token::LogicalOr, 0, ErrorCode::None, "0"},
      // A forward reference makes the result unresolved, without any error.
      {unresolved, Token::Slash, 0, ErrorCode::None, "?"},
      {1, Token::Plus, unresolved, ErrorCode::None, "?"},
      {unresolved, Token::Percent, unresolved, ErrorCode::None, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.op) + " " + (c.left ? std::to_string(*c.left) : "?") + ", " +
                 (c.right ? std::to_string(*c.right) : "?"));
    Assembler as;
    // The 99 lies below both operands; an action that pops too much or too little changes the text
    // compared at the end.
    push(as, 99);
    push(as, c.left);
    push(as, c.right);
    EXPECT_EQ(c.error, runAction(as, Action::ApplyOperator, code(c.op)));
    // An empty expectation means that only the 99 remains: after a division by zero both operands
    // are gone and no result has been pushed.
    EXPECT_EQ(c.stack.empty() ? "99" : "99 " + c.stack, describe(as.values));
  }
}

TEST(Actions, Prefixes) {
  struct Case {
    Token op;
    Operand value;
    std::string stack;
  };
  // Negating the smallest number wraps back to itself. Hi takes bits 8 to 15 and lo bits 0 to 7,
  // both unsigned: 0x12345 gives 0x23, which is 35, and 0x45, which is 69. An unresolved value
  // stays unresolved and raises no error.
  const Case cases[] = {
      {Token::Minus, 5, "-5"},
      {Token::Minus, int32Min, "-2147483648"},
      {Token::Not, 5, "0"},
      {Token::Not, 0, "1"},
      {Token::Tilde, 0, "-1"},
      {Token::Tilde, 0x0f0f0f0f, "-252645136"},
      {Token::Hi, -1, "255"},
      {Token::Hi, 0x12345, "35"},
      {Token::Lo, 0x12345, "69"},
      {Token::Lo, -1, "255"},
      {Token::Minus, unresolved, "?"},
      {Token::Hi, unresolved, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.op) + " " + (c.value ? std::to_string(*c.value) : "?"));
    Assembler as;
    push(as, 99);
    push(as, c.value);
    EXPECT_EQ(ErrorCode::None, runAction(as, Action::ApplyPrefix, code(c.op)));
    EXPECT_EQ("99 " + c.stack, describe(as.values));
  }
}

TEST(Actions, CharacterConstants) {
  struct Case {
    std::string text; ///< as written between the quotes
    ErrorCode error;
    std::string stack;
  };
  // The first character becomes the highest byte, so AB is 0x4142, or 16706. One character is
  // unsigned (255 for 0xff), but two are read as a signed 16-bit number, so 0xff 0xff is -1 and
  // 0x80 0 is -32768. Four fill the 32 bits; three, or more than four, are out of range. An empty
  // constant is 0.
  const Case cases[] = {
      {"", ErrorCode::None, "0"},
      {"A", ErrorCode::None, "65"},
      {"\\0", ErrorCode::None, "0"},
      {"\\n", ErrorCode::None, "10"},
      {"\\xff", ErrorCode::None, "255"},
      {"AB", ErrorCode::None, "16706"},
      {"\\xff\\xff", ErrorCode::None, "-1"},
      {"\\x80\\0", ErrorCode::None, "-32768"},
      {"ABC", ErrorCode::ValueOutOfRange, ""},
      {"ABCD", ErrorCode::None, "1094861636"},
      {"\\xff\\0\\0\\0", ErrorCode::None, "-16777216"},
      {"ABCDE", ErrorCode::ValueOutOfRange, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Assembler as;
    push(as, 99);
    // The text goes in with its escapes still written out, so the action has to decode them before
    // it counts characters: a backslash and n make one character, 10.
    ASSERT_EQ(ErrorCode::None, as.values.push(Value{ValueKind::String, 0, c.text}));
    EXPECT_EQ(c.error, runAction(as, Action::StringToNumber, 0));
    // The String is popped even when its length is refused, which leaves just the 99.
    EXPECT_EQ(c.stack.empty() ? "99" : "99 " + c.stack, describe(as.values));
  }
}

TEST(Actions, LocationCounterIsNeverNegative) {
  Assembler as;
  // As a signed 16-bit number 0xffff would be -1; the action has to push it as 65535.
  as.location.locationCounter = 0xffff;
  EXPECT_EQ(ErrorCode::None, runAction(as, Action::PushLocation, 0));
  EXPECT_EQ("65535", describe(as.values));
}

TEST(Actions, LocationOntoAFullStackOverflows) {
  Assembler as;
  for (int i = 0; i < ValueStack::capacity; ++i)
    ASSERT_EQ(ErrorCode::None, as.values.pushNumber(i));
  // The stack is full, so the push inside the action fails. Its error must come back through
  // runAction, and the size must stay at the capacity.
  EXPECT_EQ(ErrorCode::StackOverflow, runAction(as, Action::PushLocation, 0));
  EXPECT_EQ(ValueStack::capacity, as.values.size());
}

TEST(Actions, OperandShapeAndStructMode) {
  Assembler as;
  // Forms and force prefixes arrive as plain numbers, negative here, and must match the values of
  // their enums: -1 is Immediate and -2 is LessLess.
  EXPECT_EQ(ErrorCode::None, runAction(as, Action::SetOperandForm, -1));
  EXPECT_EQ(ErrorCode::None, runAction(as, Action::SetForcePrefix, -2));
  EXPECT_EQ(OperandForm::Immediate, as.operand.operandForm);
  EXPECT_EQ(ForcePrefix::LessLess, as.operand.forcePrefix);
  // Set by hand so that the action has something to clear.
  as.lexer.structMode = true;
  EXPECT_EQ(ErrorCode::None, runAction(as, Action::EndStructMode, 0));
  EXPECT_FALSE(as.lexer.structMode);
  EXPECT_EQ(ErrorCode::None, runAction(as, Action::None, 0));
  EXPECT_TRUE(as.values.empty());
}

/// Runs structure actions as the parser would, one definition line at a time.
class StructureActions : public ::testing::Test {
protected:
  // In pass 1 a member is defined at its offset; in pass 2 it is compared with that definition, so
  // a test that needs the second pass switches over itself.
  StructureActions() { as.run.pass = 1; }

  void pushName(const char* name) {
    ASSERT_EQ(ErrorCode::None, as.values.push(Value{ValueKind::String, 0, name}));
  }
  ErrorCode begin(const char* name) {
    pushName(name);
    return runAction(as, Action::StructBegin, 0);
  }
  // The start value is pushed after the name and so lies on top; the argument 1 tells the action
  // to take it first.
  ErrorCode beginAt(const char* name, Operand start) {
    pushName(name);
    push(as, start);
    return runAction(as, Action::StructBegin, 1);
  }
  ErrorCode member(const char* name, std::int16_t sizeClass) {
    pushName(name);
    return runAction(as, Action::StructMember, sizeClass);
  }
  // Size class 3 is the one member kind with a count, which lies above the name on the stack.
  ErrorCode counted(const char* name, Operand count) {
    pushName(name);
    push(as, count);
    return runAction(as, Action::StructMember, 3);
  }
  ErrorCode align(std::int16_t kind, Operand amount) {
    // Rounding to an even offset takes no operand. A value pushed for it would stay behind and
    // break the checks that the stack ends empty, so amount is ignored for that kind.
    if (kind != structAlignEven)
      push(as, amount);
    return runAction(as, Action::StructAlign, kind);
  }
  /// The member's value and flags, as "value/flags".
  std::string symbol(const char* name) {
    const Symbol* found = as.symbols.find(name);
    if (found == nullptr)
      return "none";
    // Tells a symbol of another kind apart from one that is absent, so a failed comparison shows
    // which of the two happened.
    if (found->kind != SymbolKind::Fixed)
      return "not fixed";
    return std::to_string(found->value) + "/" + std::to_string(found->flags);
  }

  // Keeps offset, symbols and stack from one call to the next within a test; the framework builds
  // a new fixture for each test.
  Assembler as;
};

TEST_F(StructureActions, MembersTakeTheirOffsets) {
  EXPECT_EQ(ErrorCode::None, begin("s"));
  EXPECT_EQ("s", as.operand.structName);
  EXPECT_EQ(ErrorCode::None, member("a", 1));
  EXPECT_EQ(ErrorCode::None, member("b", 2));
  EXPECT_EQ(ErrorCode::None, counted("c", 3));
  EXPECT_EQ(ErrorCode::None, align(structAlignMultiple, 4));
  EXPECT_EQ(8, as.operand.structOffset);
  // An offset that is already a multiple stays where it is; the first alignment moved it from 6 to
  // 8.
  EXPECT_EQ(ErrorCode::None, align(structAlignMultiple, 4));
  EXPECT_EQ(8, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, member("d", 4));
  EXPECT_EQ(ErrorCode::None, member("e", 0));
  EXPECT_EQ(12, as.operand.structOffset);
  // The offsets follow from the sizes before them: 1 byte for a, 2 for b and 3 for c reach 6,
  // alignment gives 8, and d adds 4. The label e takes 12 and adds nothing. The flags come out as
  // 64 plus the size class.
  EXPECT_EQ("0/65", symbol("a"));
  EXPECT_EQ("1/66", symbol("b"));
  EXPECT_EQ("3/67", symbol("c"));
  EXPECT_EQ("8/68", symbol("d"));
  EXPECT_EQ("12/64", symbol("e"));
  EXPECT_TRUE(as.values.empty());
}

TEST_F(StructureActions, AlignAndSkip) {
  EXPECT_EQ(ErrorCode::None, begin("s"));
  EXPECT_EQ(ErrorCode::None, align(structAlignEven, 0));
  EXPECT_EQ(0, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, align(structAlignSkip, 3));
  EXPECT_EQ(3, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, align(structAlignEven, 0));
  EXPECT_EQ(4, as.operand.structOffset);
  // The multiple need not be a power of two: 4 rounds up to 6 for 3.
  EXPECT_EQ(ErrorCode::None, align(structAlignMultiple, 3));
  EXPECT_EQ(6, as.operand.structOffset);
  // Only the low 16 bits of an amount count.
  EXPECT_EQ(ErrorCode::None, align(structAlignMultiple, 0x10004));
  EXPECT_EQ(8, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, align(structAlignSkip, 0x10001));
  EXPECT_EQ(9, as.operand.structOffset);
  EXPECT_TRUE(as.values.empty());
}

TEST_F(StructureActions, StartValue) {
  EXPECT_EQ(ErrorCode::None, beginAt("s", 16));
  EXPECT_EQ(16, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, member("a", 2));
  EXPECT_EQ("16/66", symbol("a"));
  // A second begin replaces both the name and the offset of the first structure, and only the low
  // 16 bits of the start value are kept.
  EXPECT_EQ(ErrorCode::None, beginAt("t", 0x12345));
  EXPECT_EQ(0x2345, as.operand.structOffset);
  EXPECT_EQ("t", as.operand.structName);
}

TEST_F(StructureActions, UnresolvedStartIsAnError) {
  EXPECT_EQ(ErrorCode::UndefinedLabel, beginAt("s", unresolved));
  // The name and the start value are both still on the stack, so a caller that goes on after this
  // error has to clear it.
  EXPECT_EQ(2, as.values.size());
}

TEST_F(StructureActions, OffsetsWrapAndReadAsSigned) {
  EXPECT_EQ(ErrorCode::None, beginAt("s", 0xffff));
  EXPECT_EQ(ErrorCode::None, member("last", 1));
  // The offset 0xffff is stored in the symbol as a signed 16-bit value, -1, and one more byte
  // wraps the running offset to 0.
  EXPECT_EQ("-1/65", symbol("last"));
  EXPECT_EQ(0, as.operand.structOffset);
}

TEST_F(StructureActions, CountsAndAlignmentsAreChecked) {
  struct Case {
    const char* what;
    std::int16_t kind; ///< -1 for a counted member, else the align kind
    Operand amount;
    ErrorCode error;
  };
  // A count or gap must lie between 1 and 0x7fff once cut to 16 bits: 0x8000 reads as negative and
  // 0x10000 as 0. An alignment must be at least 2.
  const Case cases[] = {
      {"ds m, fwd", -1, unresolved, ErrorCode::UndefinedLabel},
      {"ds m, 0", -1, 0, ErrorCode::ValueOutOfRange},
      {"ds m, -1", -1, -1, ErrorCode::ValueOutOfRange},
      {"ds m, $8000", -1, 0x8000, ErrorCode::ValueOutOfRange},
      {"ds m, $10000", -1, 0x10000, ErrorCode::ValueOutOfRange},
      {"align fwd", structAlignMultiple, unresolved, ErrorCode::UndefinedLabel},
      {"align 1", structAlignMultiple, 1, ErrorCode::ValueOutOfRange},
      {"align 0", structAlignMultiple, 0, ErrorCode::ValueOutOfRange},
      {"ds fwd", structAlignSkip, unresolved, ErrorCode::UndefinedLabel},
      {"ds 0", structAlignSkip, 0, ErrorCode::ValueOutOfRange},
      {"ds -2", structAlignSkip, -2, ErrorCode::ValueOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed action can leave its operands behind, and the cases share one stack.
    as.values.clear();
    // Starting from 5 rather than 0 shows both an offset that was moved and one that was reset by
    // a failing action.
    as.operand.structOffset = 5;
    ErrorCode error = c.kind < 0 ? counted("m", c.amount) : align(c.kind, c.amount);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(5, as.operand.structOffset);
    EXPECT_EQ("none", symbol("m"));
  }
}

TEST_F(StructureActions, RedefinitionAndPhaseError) {
  ASSERT_EQ(DefineResult::Done, as.symbols.define("taken", 1, SymbolKind::Fixed, 0, 1));
  EXPECT_EQ(ErrorCode::None, begin("s"));
  EXPECT_EQ(ErrorCode::RedefinitionOfLabel, member("taken", 1));
  // A refused member takes no space, so m below still gets offset 0.
  EXPECT_EQ(0, as.operand.structOffset);
  EXPECT_EQ(ErrorCode::None, member("m", 2));
  // Pass 2 checks each member against its pass-1 offset.
  as.run.pass = 2;
  // The new begin returns the offset to 0, as pass 1 had it; without it m would be checked at 2
  // and fail at once.
  EXPECT_EQ(ErrorCode::None, begin("s"));
  EXPECT_EQ(ErrorCode::None, member("m", 2));
  // The offset is now 2 while m was defined at 0, so the repeated member is a phase error and does
  // not advance the offset.
  EXPECT_EQ(ErrorCode::PhaseError, member("m", 1));
  EXPECT_EQ(2, as.operand.structOffset);
}

} // namespace
} // namespace zelk
