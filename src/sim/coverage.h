#pragma once

#include "sim/board.h"
#include "sim/source_map.h"
#include "sim/trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

/// The addresses where an instruction of the program begins, as far as can be told without
/// running it: every instruction reached from entries (the start and the interrupt vectors) by
/// falling through, branching, jumping or calling to a written address, and from every address
/// in ran (instructions that did run, such as the targets of indexed jumps). A flag per address.
std::vector<std::uint8_t> findCode(const Board& board, const std::uint8_t* loaded,
                                   const std::vector<std::uint16_t>& entries, const Profile& ran);

/// An lcov tracefile of the source lines with code: for each, how many times the instruction
/// that begins it ran.
std::string coverageTracefile(const SourceMap& map, const std::vector<std::uint8_t>& code,
                              const Profile& ran);

} // namespace zelk
