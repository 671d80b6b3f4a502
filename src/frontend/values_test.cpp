/*
 * Checks the operand stack at its capacity limit and the order, kinds and text that come back out
 * of it.
 */
#include "frontend/values.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(ValueStack, HoldsOneHundredValuesAndRefusesMore) {
  ValueStack values;
  for (int i = 0; i < ValueStack::capacity; ++i)
    ASSERT_EQ(ErrorCode::None, values.pushNumber(i));
  // The loop left 0 to 99, so 99 must still be on top after the refusal.
  EXPECT_EQ(ErrorCode::StackOverflow, values.pushNumber(100));
  EXPECT_EQ(100, values.size());
  EXPECT_EQ(99, values.pop().number);
}

TEST(ValueStack, PopsInReverseOrderAndKeepsStringText) {
  ValueStack values;
  ASSERT_EQ(ErrorCode::None, values.push(Value{ValueKind::String, 0, "AB"}));
  ASSERT_EQ(ErrorCode::None, values.pushUnresolved());
  EXPECT_EQ(ValueKind::Unresolved, values.pop().kind);
  // "AB" has text, so this pop takes the moving path.
  Value text = values.pop();
  EXPECT_EQ(ValueKind::String, text.kind);
  EXPECT_EQ("AB", text.text);
  EXPECT_TRUE(values.empty());
}

} // namespace
} // namespace zelk
