#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

/// Conditional assembly: the open if blocks of the pass.
struct ConditionState {
  static constexpr int maxLevel = 9;
  std::uint16_t conditionLevel = 0;                     ///< open blocks entered while assembling
  std::array<bool, maxLevel + 1> conditionActive{true}; ///< [k]: block k is assembled
  std::uint32_t skipDepth = 0;                          ///< blocks opened inside skipped text
  /// [k]: a branch of block k was assembled (its if, or an elseif), so none after it is.
  std::array<bool, maxLevel + 1> branchTaken{};
  /// [k]: block k has an elseif, after which else assembles only when no branch was.
  std::array<bool, maxLevel + 1> chained{};
  /// The outcome of every block that pass 1 opened, in order, which pass 2 takes again; and the
  /// number of blocks opened so far in the pass.
  std::vector<bool> keptOutcomes;
  std::size_t blocksOpened = 0;

  bool isAssembling() const { return conditionActive[conditionLevel]; }
};

/// Segments of the location counter.
namespace segment {
constexpr int code = 0;
constexpr int data = 1;
constexpr int bss = 2;
} // namespace segment

/// The location counter, the segments, the memory size and the start address.
struct LocationState {
  std::uint16_t locationCounter = 0;            ///< address of the statement's first byte
  int currentSegment = segment::code;           ///< 0 code, 1 data, 2 bss
  std::array<std::uint16_t, 3> savedCounters{}; ///< counter of each segment when left
  std::uint16_t memsizeLimit = 0;               ///< target memory size; 0 = 64 KiB
  std::uint16_t startAddress = 0xffff;          ///< set by end; 0xFFFF = none

  /// A relocated origin (rorg ... rend in the classic layout): an overlay block of the bss
  /// segment, and what rend brings back.
  struct Relocation {
    bool active = false;
    int segment = segment::code;
    std::uint16_t counter = 0;
    std::uint16_t bssCounter = 0;
  };
  Relocation relocation;
  /// Where a dialect scopes local names by sections: the sections (code, dummy) begun so far in
  /// the pass, and whether the current one is a dummy, which defines labels and places nothing.
  std::uint32_t sectionNumber = 0;
  bool dummySection = false;
};

/// The translation of string bytes placed by db and fcc.
struct CharacterMap {
  std::array<std::uint8_t, 256> map{};

  CharacterMap() { reset(); }
  /// Every byte maps to itself.
  void reset() {
    for (int b = 0; b < 256; ++b)
      map[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  }
};

} // namespace zelk
