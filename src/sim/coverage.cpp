/*
 * Works out which addresses hold instructions and turns the run's counts for them into an lcov
 * tracefile. findCode follows control flow from the given entries and from every address that ran,
 * with a pending list that successors refills, and returns one flag per address. coverageTracefile
 * takes those flags and a profile, so a line whose code was found but did not run is still
 * reported, with a count of 0.
 */
#include "sim/coverage.h"

#include "host/host.h"
#include "isa/instruction_set.h"

#include <map>

namespace zelk {

namespace {

constexpr std::uint8_t opBra = 0x20;
constexpr std::uint8_t opJmpIndexed = 0x6e;
constexpr std::uint8_t opJmpExtended = 0x7e;
constexpr std::uint8_t opRts = 0x39;
constexpr std::uint8_t opRti = 0x3b;
constexpr std::uint8_t opJsrDirect = 0x9d;
constexpr std::uint8_t opJsrExtended = 0xbd;

// The cycle table gives 0 for an opcode that the board's processor does not define, so the same
// byte may be code on one processor and not on another.
bool defined(const Board& board, std::uint8_t opcode) {
  return cyclesOf(board.processor, opcode) != 0;
}

// The addresses control may go to after the instruction at address: the next one, and a
// branch's, jump's or call's target where the instruction holds it.
std::vector<std::uint16_t> successors(const Board& board, std::uint16_t address) {
  std::uint8_t opcode = board.ram[address];
  const InstructionForm& row = opcodeMap[opcode];
  auto at = [&](int offset) { return board.ram[static_cast<std::uint16_t>(address + offset)]; };
  auto next = static_cast<std::uint16_t>(address + row.length());
  std::vector<std::uint16_t> to;
  // The displacement is signed and counts from the next instruction: 20 fe at $1000 has next at
  // $1002, minus 2, so the branch goes to $1000 itself.
  if (row.mode == AddressMode::Relative)
    to.push_back(static_cast<std::uint16_t>(next + static_cast<std::int8_t>(at(1))));
  if (opcode == opJmpExtended || opcode == opJsrExtended)
    to.push_back(static_cast<std::uint16_t>(at(1) << 8 | at(2)));
  if (opcode == opJsrDirect)
    to.push_back(at(1));
  // A call (bsr, jsr, swi) comes back after itself; wai goes on after its interrupt.
  bool goesOn = opcode != opBra && opcode != opJmpIndexed && opcode != opJmpExtended &&
                opcode != opRts && opcode != opRti;
  if (goesOn)
    to.push_back(next);
  return to;
}

} // namespace

std::vector<std::uint8_t> findCode(const Board& board, const std::uint8_t* loaded,
                                   const std::vector<std::uint16_t>& entries, const Profile& ran) {
  std::vector<std::uint8_t> code(0x10000, 0);
  std::vector<std::uint16_t> pending = entries;
  // The counter is wider than an address: a 16-bit one would wrap from $ffff to 0 and the loop
  // would not end.
  for (std::uint32_t address = 0; address < 0x10000; ++address)
    if (ran.instructionsAt(static_cast<std::uint16_t>(address)) != 0)
      pending.push_back(static_cast<std::uint16_t>(address));
  while (!pending.empty()) {
    std::uint16_t address = pending.back();
    pending.pop_back();
    // A flag already set ends the walk round a loop; a byte that was not loaded or is no opcode
    // ends the path there.
    if (code[address] != 0 || loaded[address] == 0 || !defined(board, board.ram[address]))
      continue;
    code[address] = 1;
    for (std::uint16_t next : successors(board, address))
      pending.push_back(next);
  }
  return code;
}

std::string coverageTracefile(const SourceMap& map, const std::vector<std::uint8_t>& code,
                              const Profile& ran) {
  // file name -> line -> count; a line may begin code at several addresses (a macro's body).
  std::map<std::string, std::map<unsigned, std::uint64_t>> files;
  const std::vector<DebugLine>& lines = map.lines();
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (code[lines[index].address] == 0)
      continue;
    files[map.fileName(static_cast<int>(index))][lines[index].line] +=
        ran.instructionsAt(lines[index].address);
  }
  std::string text = "TN:\n";
  for (const auto& [name, counts] : files) {
    text += "SF:" + name + "\n";
    std::size_t hit = 0;
    for (const auto& [line, count] : counts) {
      text += formatText("DA:%u,%llu\n", line, static_cast<unsigned long long>(count));
      hit += count != 0 ? 1 : 0;
    }
    text += formatText("LF:%zu\nLH:%zu\nend_of_record\n", counts.size(), hit);
  }
  return text;
}

} // namespace zelk
