#pragma once

#include "debuginfo/debug_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

/// A code label of the debug file: the code from it to the next label is its routine.
struct CodeLabel {
  std::string name;
  std::uint16_t address;
};

/// The source line and the code label of every address, from a debug file. An address
/// belongs to the last line record (and label) at or below it, as long as every byte between
/// them was loaded: code that ran into memory the program never filled has no source.
class SourceMap {
public:
  /// A map without sources: every address is unknown.
  SourceMap();
  /// The map of info's lines and code labels over the loaded flags of 65536 addresses.
  SourceMap(const DebugInfo& info, const std::uint8_t* loaded);

  /// The index into lines() of the source line of address, or -1.
  int lineAt(std::uint16_t address) const { return lineOf_[address]; }
  /// The index into labels() of the routine of address, or -1.
  int labelAt(std::uint16_t address) const { return labelOf_[address]; }
  const std::vector<DebugLine>& lines() const { return lines_; }
  const std::vector<CodeLabel>& labels() const { return labels_; }
  /// "file:line" of a line.
  std::string lineName(int index) const;
  /// The file name of a line.
  std::string fileName(int index) const;

private:
  std::vector<std::string> files_;
  std::vector<DebugLine> lines_;
  std::vector<CodeLabel> labels_;
  std::unique_ptr<int[]> lineOf_;
  std::unique_ptr<int[]> labelOf_;
};

} // namespace zelk
