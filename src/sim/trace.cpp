/*
 * Turns the events of a running board into text lines or per-address totals. Trace formats the
 * board's registers and cycle count as they stand at the event and hands the line to its writer at
 * once; Profile only adds to two tables indexed by address.
 */
#include "sim/trace.h"

#include "host/host.h"
#include "isa/decode.h"

namespace zelk {

std::string describeRegisters(const Registers& regs) {
  const char names[] = "HINZVC";
  char flags[7] = {};
  // Bit 0 tests 0x20 and bit 5 tests 0x01, so cc=d0 gives "-I----"; the two top bits of cc get no
  // letter.
  for (int bit = 0; bit < 6; ++bit)
    flags[bit] = (regs.cc & (0x20 >> bit)) != 0 ? names[bit] : '-';
  return formatText("a=%02x b=%02x x=%04x sp=%04x cc=%02x %s", regs.a, regs.b, regs.x, regs.sp,
                    regs.cc, flags);
}

const char* vectorName(std::uint16_t vector) {
  switch (vector) {
  case vector::trap:
    return "trap";
  case 0xfff0:
    return "sci";
  case 0xfff2:
    return "tof";
  case 0xfff4:
    return "ocf";
  case 0xfff6:
    return "icf";
  case vector::irq:
    return "irq";
  case vector::swi:
    return "swi";
  case vector::nmi:
    return "nmi";
  // Every vector not listed above is named reset too.
  default:
    return "reset";
  }
}

void Trace::instruction(const Board& board, std::uint16_t address, std::uint8_t cycles) {
  std::uint8_t bytes[3];
  // The cast wraps the address at 16 bits, so an instruction at ffff takes its following bytes
  // from 0000.
  for (int at = 0; at < 3; ++at)
    bytes[at] = board.peek(static_cast<std::uint16_t>(address + at));
  Disassembly code = disassemble(board.processor, bytes, address);
  std::string hex;
  for (int at = 0; at < code.length; ++at)
    hex += formatText(at == 0 ? "%02x" : " %02x", bytes[at]);
  int line = map_.lineAt(address);
  write_(formatText("%04x  %-8s  %-16s  %s  %2u %12llu%s%s\n", address, hex.c_str(),
                    code.text.c_str(), describeRegisters(board.regs).c_str(), cycles,
                    static_cast<unsigned long long>(board.cycles), line >= 0 ? "  " : "",
                    line >= 0 ? map_.lineName(line).c_str() : ""));
}

void Trace::interrupt(const Board& board, std::uint16_t vector, std::uint8_t cycles) {
  std::string text = formatText("interrupt %s", vectorName(vector));
  write_(formatText("----  %-8s  %-16s  %s  %2u %12llu\n", "", text.c_str(),
                    describeRegisters(board.regs).c_str(), cycles,
                    static_cast<unsigned long long>(board.cycles)));
}

Profile::Profile()
    : cycles_(std::make_unique<std::uint64_t[]>(0x10000)),
      instructions_(std::make_unique<std::uint64_t[]>(0x10000)) {}

void Profile::instruction(const Board&, std::uint16_t address, std::uint8_t cycles) {
  cycles_[address] += cycles;
  ++instructions_[address];
}

void Profile::interrupt(const Board& board, std::uint16_t, std::uint8_t cycles) {
  // The pc must already point at the handler here; the entry adds cycles but counts no
  // instruction.
  cycles_[board.regs.pc] += cycles;
}

} // namespace zelk
