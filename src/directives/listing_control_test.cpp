#include "directives/listing_control.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

constexpr std::uint16_t nolist = 0;
constexpr std::uint16_t list = 1;
constexpr std::uint16_t page = 2;
constexpr std::uint16_t title = 3;

TEST(ListingControl, ListAndNolistNest) {
  struct Case {
    const char* source;
    std::int32_t startLevel;
    std::uint16_t first;
    std::uint16_t second;
    std::int32_t level;
  };
  const Case cases[] = {
      {"nolist / nolist from 1", 1, nolist, nolist, -1},
      {"nolist / list from 1", 1, nolist, list, 1},
      {"list / list from 0", 0, list, list, 2},
      // Without a listing for the pass the level starts far below 0 and list cannot reach it.
      {"list / list from -32768", -32768, list, list, -32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.listingLevel = c.startLevel;
    EXPECT_EQ(ErrorCode::None, listingControl(as, c.first));
    EXPECT_EQ(ErrorCode::None, listingControl(as, c.second));
    EXPECT_EQ(c.level, as.run.listingLevel);
  }
}

TEST(PageDirective, RequestsANewPageUnlessTheLinesFit) {
  enum class Operand { None, Number, Unresolved };
  struct Case {
    const char* source;
    Operand operand;
    std::int32_t number;
    bool listingUsed;
    std::int32_t listingLevel;
    int pageLength;
    int pageLine;
    int pageLineAfter;
    ErrorCode error;
  };
  const Case cases[] = {
      // page alone asks for 99 lines, more than fit on a page of the usual length.
      {"page at line 0 of 65", Operand::None, 0, true, 1, 65, 0, -1, ErrorCode::None},
      {"page at line 101 of 200", Operand::None, 0, true, 1, 200, 101, 101, ErrorCode::None},
      {"page at line 102 of 200", Operand::None, 0, true, 1, 200, 102, -1, ErrorCode::None},
      // page n breaks only when n more lines would pass the page length.
      {"page 1 at line 60 of 65", Operand::Number, 1, true, 1, 65, 60, 60, ErrorCode::None},
      {"page 1 at line 65 of 65", Operand::Number, 1, true, 1, 65, 65, -1, ErrorCode::None},
      {"page 5 at line 60 of 65", Operand::Number, 5, true, 1, 65, 60, 60, ErrorCode::None},
      {"page 5 at line 61 of 65", Operand::Number, 5, true, 1, 65, 61, -1, ErrorCode::None},
      {"page 99 at line 0 of 99", Operand::Number, 99, true, 1, 99, 0, 0, ErrorCode::None},
      {"page 99 at line 1 of 99", Operand::Number, 99, true, 1, 99, 1, -1, ErrorCode::None},
      // Nothing listed yet in this pass, the listing off, or no paging: no page to end.
      {"page before any listing", Operand::None, 0, false, 1, 65, 10, 10, ErrorCode::None},
      {"page while not listing", Operand::None, 0, true, 0, 65, 10, 10, ErrorCode::None},
      {"page with -h0", Operand::None, 0, true, 1, 0, 10, 10, ErrorCode::None},
      // The count lies in 1..99, checked even when no page break could follow.
      {"page 100", Operand::Number, 100, true, 1, 65, 10, 10, ErrorCode::ValueOutOfRange},
      {"page 0", Operand::Number, 0, true, 1, 65, 10, 10, ErrorCode::ValueOutOfRange},
      {"page -1", Operand::Number, -1, true, 1, 65, 10, 10, ErrorCode::ValueOutOfRange},
      {"page 100 before any listing", Operand::Number, 100, false, 1, 65, 10, 10,
       ErrorCode::ValueOutOfRange},
      // A forward reference asks for no lines and reports nothing.
      {"page later at line 62 of 65", Operand::Unresolved, 0, true, 1, 65, 62, 62, ErrorCode::None},
      {"page later past the page", Operand::Unresolved, 0, true, 1, 65, 66, -1, ErrorCode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    as.run.listingUsed = c.listingUsed;
    as.run.listingLevel = c.listingLevel;
    as.options.pageLength = c.pageLength;
    as.run.pageLine = c.pageLine;
    as.operand.operandForm =
        c.operand == Operand::None ? OperandForm::Absent : OperandForm::Present;
    if (c.operand == Operand::Number) {
      EXPECT_EQ(ErrorCode::None, as.values.pushNumber(c.number));
    }
    if (c.operand == Operand::Unresolved) {
      EXPECT_EQ(ErrorCode::None, as.values.pushUnresolved());
    }
    EXPECT_EQ(c.error, listingControl(as, page));
    EXPECT_EQ(c.pageLineAfter, as.run.pageLine);
    EXPECT_TRUE(as.values.empty());
  }
}

TEST(TitleDirective, TextAsWrittenBecomesTheSubtitle) {
  const char* const texts[] = {"Part two", "tab\\there \\\"quoted\\\"", ""};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Assembler as;
    as.run.subtitle = "PROG.ZLK";
    EXPECT_EQ(ErrorCode::None, as.values.push(Value{ValueKind::String, 0, text}));
    EXPECT_EQ(ErrorCode::None, listingControl(as, title));
    EXPECT_EQ(std::string(text), as.run.subtitle);
    EXPECT_TRUE(as.values.empty());
  }
}

} // namespace
} // namespace zelk
