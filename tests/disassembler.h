#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

/// The independent disassembler the encoding tests read our bytes back with.
inline constexpr const char* disassembler = "m68hc11-objdump";

/// True when the disassembler can be run.
bool disassemblerAvailable();

/// One disassembled instruction: "    2000:\t96 40       \tldaa\t*0x40".
struct Disassembled {
  std::uint16_t address;
  std::string mnemonic;
  std::string operand;
};

/// Disassembles a binary file whose first byte belongs at origin.
std::vector<Disassembled> disassemble(const std::string& path, std::uint16_t origin);

/// The instructions as "address mnemonic operand" lines, as the hand-made .dis files hold them.
std::string asLines(const std::vector<Disassembled>& lines);

/// The text without its empty lines and its comment lines (those beginning with '#').
std::string withoutComments(const std::string& text);

} // namespace zelk::test
