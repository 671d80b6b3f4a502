#include "sim/source_map.h"

#include "host/host.h"

#include <algorithm>

namespace zelk {

namespace {

constexpr std::size_t memorySize = 0x10000;

std::unique_ptr<int[]> unknownEverywhere() {
  auto map = std::make_unique<int[]>(memorySize);
  std::fill(map.get(), map.get() + memorySize, -1);
  return map;
}

// Fills map with the index of the last start at or below each address, across loaded bytes;
// starts are in ascending address order.
// Fills map with the index of the last start at or below each address, across loaded bytes;
// starts are in ascending address order.
template <typename Start>
void mapStarts(const std::vector<Start>& starts, const std::uint8_t* loaded, int* map) {
  int current = -1;
  std::size_t next = 0;
  for (std::size_t address = 0; address < memorySize; ++address) {
    if (loaded[address] == 0)
      current = -1;
    while (next < starts.size() && starts[next].address == address)
      current = static_cast<int>(next++);
    map[address] = current;
  }
}

// Sorts starts by address; of several at one address the first in their order stays.
template <typename Start> void sortKeepingFirst(std::vector<Start>& starts) {
  auto before = [](const Start& a, const Start& b) { return a.address < b.address; };
  auto same = [](const Start& a, const Start& b) { return a.address == b.address; };
  std::stable_sort(starts.begin(), starts.end(), before);
  starts.erase(std::unique(starts.begin(), starts.end(), same), starts.end());
}

bool isCodeLabel(const DebugSymbol& symbol) {
  bool codeSection = ((symbol.flags >> 4) & 7) == 0;
  bool longValue = (symbol.flags & 0x80) != 0;
  return codeSection && !longValue;
}

} // namespace

SourceMap::SourceMap() : lineOf_(unknownEverywhere()), labelOf_(unknownEverywhere()) {}

SourceMap::SourceMap(const DebugInfo& info, const std::uint8_t* loaded)
    : files_(info.files), lines_(info.lines), lineOf_(unknownEverywhere()),
      labelOf_(unknownEverywhere()) {
  // Of several lines at one address the first counts, as in the debug file itself; of several
  // labels the first in the file's order names the routine.
  sortKeepingFirst(lines_);
  for (const DebugSymbol& symbol : info.symbols)
    if (isCodeLabel(symbol))
      labels_.push_back({symbol.name, static_cast<std::uint16_t>(symbol.value)});
  sortKeepingFirst(labels_);
  mapStarts(lines_, loaded, lineOf_.get());
  mapStarts(labels_, loaded, labelOf_.get());
}

std::string SourceMap::fileName(int index) const {
  int number = lines_[static_cast<std::size_t>(index)].fileNumber;
  if (number < 0 || static_cast<std::size_t>(number) >= files_.size())
    return formatText("file %d", number);
  return files_[static_cast<std::size_t>(number)];
}

std::string SourceMap::lineName(int index) const {
  return formatText("%s:%u", fileName(index).c_str(), lines_[static_cast<std::size_t>(index)].line);
}

} // namespace zelk
