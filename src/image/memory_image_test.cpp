/*
 * Pins down the two bitmap scans of MemoryImage at the places where their step size changes. Each
 * test writes a fixed set of locations, then runs a table of ranges that include `from` and
 * exclude end, with the result worked out by hand. A result equal to end means that nothing was
 * found below it.
 */
#include "image/memory_image.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(MemoryImage, FirstUsedFindsTheNextWrittenLocation) {
  MemoryImage image;
  for (std::uint16_t address : {3, 8, 17, 64, 200, 65535})
    image.put(address, 0x12);
  struct Case {
    std::uint32_t from;
    std::uint32_t end;
    std::uint32_t found;
  };
  // From 18 to 63 the scan skips 24 to 55 by whole bitmap bytes but takes 56 to 62 singly, as the
  // byte for 56-63 reaches past end.
  const Case cases[] = {
      {0, 65536, 3},   {3, 65536, 3},       {4, 65536, 8},       {9, 65536, 17},
      {18, 65536, 64}, {18, 64, 64},        {18, 63, 63},        {65, 200, 200},
      {65, 201, 200},  {201, 65535, 65535}, {201, 65536, 65535}, {65535, 65536, 65535},
      {0, 3, 3},       {0, 0, 0},           {10, 17, 17},        {10, 18, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.end));
    EXPECT_EQ(c.found, image.firstUsed(c.from, c.end));
  }
  MemoryImage empty;
  EXPECT_EQ(65536u, empty.firstUsed(0, 65536));
  // Uses each step: 7 singly, 8 to 63 by eights, 64 to 959 by 64s, 960 to 999 by eights, 1000
  // singly.
  EXPECT_EQ(1001u, empty.firstUsed(7, 1001));
}

TEST(MemoryImage, FirstUnusedFindsTheEndOfARunOfWrittenLocations) {
  MemoryImage image;
  // Written: 0-2, 8-39 (four whole bitmap bytes), 41, 65520-65535.
  for (std::uint32_t address = 0; address < 65536; ++address)
    if (address < 3 || (address >= 8 && address < 40) || address == 41 || address >= 65520)
      image.put(static_cast<std::uint16_t>(address), 0);
  struct Case {
    std::uint32_t from;
    std::uint32_t end;
    std::uint32_t found;
  };
  // Location 20 is written, yet 8 to 20 gives 20, because end itself is not looked at.
  const Case cases[] = {
      {0, 65536, 3},         {2, 65536, 3},         {3, 65536, 3}, {8, 65536, 40},
      {9, 65536, 40},        {16, 65536, 40},       {8, 24, 24},   {8, 20, 20},
      {39, 65536, 40},       {41, 65536, 42},       {40, 41, 40},  {65520, 65536, 65536},
      {65527, 65536, 65536}, {65519, 65536, 65519}, {0, 0, 0},     {8, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.end));
    EXPECT_EQ(c.found, image.firstUnused(c.from, c.end));
  }
  MemoryImage empty;
  EXPECT_EQ(7u, empty.firstUnused(7, 1001));
}

} // namespace
} // namespace zelk
