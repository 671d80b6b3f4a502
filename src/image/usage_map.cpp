#include "image/usage_map.h"

#include "core/assembler.h"
#include "listing/listing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zelk {

namespace {

constexpr std::uint32_t rowLength = 64;
constexpr std::uint32_t groupLength = 16;

bool rowIsUsed(const MemoryImage& image, std::uint32_t row) {
  return image.firstUsed(row, row + rowLength) < row + rowLength;
}

// The marks of eight locations for each value of their used bits.
struct MarkTable {
  char marks[256][8];
};

constexpr MarkTable makeMarkTable() {
  MarkTable table{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i)
      table.marks[bits][i] = (bits >> i & 1) != 0 ? 'x' : '-';
  return table;
}

constexpr MarkTable markTable = makeMarkTable();
static_assert(rowLength % groupLength == 0 && groupLength % 8 == 0);

// One row: its address, then a mark per location, in groups of sixteen.
void writeRow(Assembler& as, std::uint32_t row) {
  char line[7 + rowLength + rowLength / groupLength + 1];
  std::size_t length = 0;
  const char* digits = "0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4)
    line[length++] = digits[(row >> shift) & 0xf];
  for (char c : {' ', ':', ' '})
    line[length++] = c;
  // Eight marks at a time, from a byte of the image's bitmap.
  for (std::uint32_t address = row; address < row + rowLength; address += 8) {
    std::memcpy(line + length,
                markTable.marks[as.image.usedBits(static_cast<std::uint16_t>(address))], 8);
    length += 8;
    if ((address + 8) % groupLength == 0)
      line[length++] = ' ';
  }
  line[length++] = '\n';
  if (as.run.listing != nullptr)
    as.run.listing->write(line, length);
}

} // namespace

void writeMemoryMap(Assembler& as, std::uint32_t size) {
  writeCaptionRule(as, "Memory Usage Map ('x'=used, '-'=unused)");
  countListingLine(as);
  writeListing(as, "\n");
  countListingLine(as);
  size = std::min(size, MemoryImage::size);
  // A row covers all its 64 locations, also when the size ends inside it.
  for (std::uint32_t row = 0; row < size; row += rowLength) {
    if (!rowIsUsed(as.image, row))
      continue;
    writeRow(as, row);
    countListingLine(as);
  }
  writeListing(as, "\n");
  countListingLine(as);
}

} // namespace zelk
