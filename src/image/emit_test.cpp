/*
 * Exercises byte placement by setting the pass, segment, location counter and memory limit
 * directly on a fresh Assembler, then checking the returned error, the byte count and the image.
 * Emitting advances only the statement's byte count, so resetting the statement aims the next byte
 * at the same address again. A written cell reads back as 0x100 plus its byte.
 */
#include "image/emit.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(Emit, WordsAndLongsGoHighByteFirst) {
  Assembler as;
  as.run.pass = 1;
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::None, emitWord(as, 0x1234));
  // The counter stays at 0x1000; the word's count of 2 puts the long at 0x1002.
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
  // Address 0 is still marked used. The reset matters too, as an earlier pending error would be
  // returned again.
  EXPECT_EQ(ErrorCode::None, emitByte(as, 3));
  EXPECT_EQ(0x103, as.image.get(0));
}

TEST(Emit, MemorySizeLimitLooksAtTheStatementStart) {
  Assembler as;
  as.run.pass = 1;
  as.location.memsizeLimit = 0x1000;
  as.location.locationCounter = 0x0fff;
  // The bytes land at 0x0fff, 0x1000 and 0x1001, yet the start, 0x0fff, is below the limit.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ErrorCode::None, emitByte(as, 0));
  as.statement.reset(0);
  as.location.locationCounter = 0x1000;
  EXPECT_EQ(ErrorCode::OutsideMemory, emitByte(as, 0));
}

TEST(Emit, BytesPlacedTogetherReportAsOneByOne) {
  struct Case {
    const char* name;
    std::uint16_t memsize;
    ErrorCode expected;
  };
  // The second of three bytes lands on a used location; with a memory size that the
  // statement starts outside of, that error outweighs the overwrite.
  const Case cases[] = {
      {"overwrite found on a later byte", 0, ErrorCode::OverwritingMemory},
      {"outside memory outweighs it", 0x0100, ErrorCode::OutsideMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler as;
    as.run.pass = 1;
    as.location.locationCounter = 0x1000;
    // A limit of 0 turns the memory check off, leaving the overwrite as the reported error.
    as.location.memsizeLimit = c.memsize;
    as.image.put(0x1001, 0x55);
    const std::uint8_t bytes[] = {0xb6, 0x12, 0x34};
    EXPECT_EQ(c.expected, emitBytes(as, bytes, 3));
    EXPECT_EQ(c.expected, as.statement.pendingError);
    EXPECT_EQ(3, as.statement.byteCount);
    // An error does not stop placement: all three bytes are stored, even over the used cell.
    EXPECT_EQ(0x1b6, as.image.get(0x1000));
    EXPECT_EQ(0x112, as.image.get(0x1001));
    EXPECT_EQ(0x134, as.image.get(0x1002));
    // No bytes change nothing, not even outside memory.
    as.statement.reset(0);
    EXPECT_EQ(ErrorCode::None, emitBytes(as, bytes, 0));
    EXPECT_EQ(0, as.statement.byteCount);
  }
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
  // The second byte's address, 0xffff + 1, is cut to 16 bits and becomes 0.
  as.location.locationCounter = 0xffff;
  (void)emitWord(as, 0xabcd);
  EXPECT_EQ(0x1ab, as.image.get(0xffff));
  EXPECT_EQ(0x1cd, as.image.get(0x0000));
}

} // namespace
} // namespace zelk
