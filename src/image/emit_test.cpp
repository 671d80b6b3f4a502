#include "image/emit.h"

#include "driver/assembler.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(Emit, WordsAndLongsGoHighByteFirst) {
  Assembler as;
  as.run.pass = 1;
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::None, emitWord(as, 0x1234));
  EXPECT_EQ(ErrorCode::None, emitLong(as, 0xdeadbeef));
  const std::uint8_t expected[] = {0x12, 0x34, 0xde, 0xad, 0xbe, 0xef};
  for (std::uint16_t i = 0; i < 6; ++i)
    EXPECT_EQ(0x100 | expected[i], as.image.get(static_cast<std::uint16_t>(0x1000 + i))) << i;
  EXPECT_EQ(6, as.statement.byteCount);
}

TEST(Emit, OverwriteIsCheckedInPassOneOnly) {
  Assembler as;
  as.run.pass = 1;
  EXPECT_EQ(ErrorCode::None, emitByte(as, 1));
  as.statement.reset(0);
  EXPECT_EQ(ErrorCode::OverwritingMemory, emitByte(as, 2));
  as.statement.reset(0);
  as.run.pass = 2;
  EXPECT_EQ(ErrorCode::None, emitByte(as, 3));
  EXPECT_EQ(0x103, as.image.get(0));
}

TEST(Emit, MemorySizeLimitLooksAtTheStatementStart) {
  Assembler as;
  as.run.pass = 1;
  as.location.memsizeLimit = 0x1000;
  as.location.locationCounter = 0x0fff;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ErrorCode::None, emitByte(as, 0));
  as.statement.reset(0);
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::OutsideMemory, emitByte(as, 0));
}

TEST(Emit, BssCountsWithoutWritingAndAddressesWrap) {
  Assembler as;
  as.run.pass = 1;
  as.location.currentSegment = segment::bss;
  EXPECT_EQ(ErrorCode::None, emitByte(as, 7));
  EXPECT_EQ(1, as.statement.byteCount);
  EXPECT_FALSE(as.image.isUsed(0));
  as.statement.reset(0);
  as.location.currentSegment = segment::code;
  as.location.locationCounter = 0xffff;
  (void)emitWord(as, 0xabcd);
  EXPECT_EQ(0x1ab, as.image.get(0xffff));
  EXPECT_EQ(0x1cd, as.image.get(0x0000));
}

} // namespace
} // namespace zelk
