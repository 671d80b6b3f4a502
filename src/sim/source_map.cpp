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
template <typename Start, typename AddressOf>
void mapStarts(const std::vector<Start>& starts, AddressOf addressOf, const std::uint8_t* loaded,
               int* map) {
  int current = -1;
  std::size_t next = 0;
  for (std::size_t address = 0; address < memorySize; ++address) {
    if (loaded[address] == 0)
      current = -1;
    while (next < starts.size() && addressOf(starts[next]) == address)
      current = static_cast<int>(next++);
    map[address] = current;
  }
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
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const DebugLine& a, const DebugLine& b) { return a.address < b.address; });
  // Of several lines at one address the first counts, as in the debug file itself.
  lines_.erase(
      std::unique(lines_.begin(), lines_.end(),
                  [](const DebugLine& a, const DebugLine& b) { return a.address == b.address; }),
      lines_.end());
  for (const DebugSymbol& symbol : info.symbols)
    if (isCodeLabel(symbol))
      labels_.push_back({symbol.name, static_cast<std::uint16_t>(symbol.value)});
  // Of several labels at one address the first in the file's order names the routine.
  std::stable_sort(labels_.begin(), labels_.end(),
                   [](const CodeLabel& a, const CodeLabel& b) { return a.address < b.address; });
  labels_.erase(
      std::unique(labels_.begin(), labels_.end(),
                  [](const CodeLabel& a, const CodeLabel& b) { return a.address == b.address; }),
      labels_.end());
  mapStarts(
      lines_, [](const DebugLine& line) { return line.address; }, loaded, lineOf_.get());
  mapStarts(
      labels_, [](const CodeLabel& label) { return label.address; }, loaded, labelOf_.get());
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
