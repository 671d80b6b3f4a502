#pragma once

#include "isa/instruction_set.h"
#include "sim/acia.h"
#include "sim/board_io.h"
#include "sim/mc6801_io.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelk {

/// Whether the processor has the 6801's ports, timer and serial port at $00-$1f (the 6801 and
/// the HD6301).
constexpr bool hasOnChipIo(Processor processor) {
  return (featuresOf(processor) & feature::m6801) != 0;
}

/// The first of the interrupt vectors, which sit at the top of memory.
constexpr std::uint16_t firstVector(Processor processor) {
  switch (processor) {
  case Processor::M6800:
    return 0xfff8;
  case Processor::M6801:
    return 0xfff0;
  case Processor::HD6301:
    return 0xffee;
  }
  return 0xfff8;
}

/// The condition code bits; bits 6 and 7 always read as 1.
namespace ccBit {
inline constexpr std::uint8_t h = 0x20; ///< half carry, from bit 3
inline constexpr std::uint8_t i = 0x10; ///< interrupt mask
inline constexpr std::uint8_t n = 0x08;
inline constexpr std::uint8_t z = 0x04;
inline constexpr std::uint8_t v = 0x02;
inline constexpr std::uint8_t c = 0x01;
inline constexpr std::uint8_t fixed = 0xc0;
} // namespace ccBit

/// The processor's registers; after reset only the interrupt mask is known.
struct Registers {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint16_t x = 0;
  std::uint16_t sp = 0;
  std::uint16_t pc = 0;
  std::uint8_t cc = ccBit::fixed | ccBit::i;
};

/// Why a run stopped.
enum class StopReason : std::uint8_t {
  None,            ///< it has not
  Until,           ///< the program reached an address given with --until
  Wai,             ///< a wai that nothing can wake
  MaxCycles,       ///< the cycle limit
  UndefinedOpcode, ///< an opcode the processor does not define
  RomWrite,        ///< a write to read-only memory, with --strict
  Breakpoint,      ///< the debugger's breakpoint (or a step's end) at the program counter
  Watchpoint,      ///< an access to memory the debugger watches
  Interrupted,     ///< Ctrl-C, the escape key or the debugger's pause
  Stepped,         ///< a step of the debugger is done
};

/// The flags of Board::stopAt.
namespace stopFlag {
inline constexpr std::uint8_t until = 1;      ///< an --until address
inline constexpr std::uint8_t breakpoint = 2; ///< a breakpoint of the debugger
} // namespace stopFlag

/// The flags of Board::watch.
namespace watchFlag {
inline constexpr std::uint8_t read = 1;
inline constexpr std::uint8_t write = 2;
} // namespace watchFlag

/// The access that stopped a run at a watchpoint.
struct WatchHit {
  std::uint16_t address = 0;
  std::uint16_t pc = 0; ///< of the instruction that made it
  std::uint8_t oldValue = 0;
  std::uint8_t value = 0; ///< read or written
  bool write = false;
};

/// An address range, both ends included.
struct AddressRange {
  std::uint16_t first;
  std::uint16_t last;
};

/// A write that the read-only memory refused.
struct RomWrite {
  std::uint16_t address;
  std::uint16_t pc; ///< of the instruction that wrote
  std::uint8_t value;
};

/// The interrupt vectors.
namespace vector {
inline constexpr std::uint16_t trap = 0xffee; ///< the HD6301's undefined opcode
inline constexpr std::uint16_t irq = 0xfff8;
inline constexpr std::uint16_t swi = 0xfffa;
inline constexpr std::uint16_t nmi = 0xfffc;
inline constexpr std::uint16_t reset = 0xfffe;
} // namespace vector

/// The whole simulated board: processor, 64 KiB of memory, read-only ranges, devices, the
/// time in E cycles and what stops the run.
struct Board {
  /// A board with RAM everywhere, filled with zeros, and the interrupt vectors read-only.
  Board(Processor processor, BoardIo& io);

  Processor processor;
  BoardIo& io;
  Registers regs;
  std::uint64_t cycles = 0;       ///< E cycles since reset
  std::uint64_t instructions = 0; ///< instructions executed
  /// The cycle count at which the events between instructions are looked at next: a stop
  /// condition, an interrupt, a device that may ask for one. 0 means at the next boundary.
  std::uint64_t nextEvent = 0;
  std::uint64_t maxCycles = never;
  bool strict = false;                  ///< a write to read-only memory stops the run
  bool waiting = false;                 ///< in a wai, the registers stacked
  bool sleeping = false;                ///< in an slp (HD6301), nothing stacked
  std::uint16_t instructionAddress = 0; ///< of the instruction being executed
  StopReason stopRequest = StopReason::None;

  std::unique_ptr<std::uint8_t[]> ram;         ///< 65536 bytes
  std::unique_ptr<std::uint8_t[]> readOnly;    ///< 65536 flags
  std::unique_ptr<std::uint8_t[]> stopAt;      ///< 65536 stopFlag bits: --until, breakpoints
  std::unique_ptr<std::uint8_t[]> watch;       ///< 65536 watchFlag bits, for the debugger
  std::optional<WatchHit> watchHit;            ///< the access that stopped the run
  std::vector<RomWrite> romWrites;             ///< the first refused write to each address
  std::unique_ptr<std::uint8_t[]> romReported; ///< 65536 flags
  bool watching = false;                       ///< some address is watched

  std::optional<std::uint16_t> aciaBase;
  Acia acia;
  Mc6801Io onChip;
  std::vector<std::uint64_t> nmiTimes; ///< pending NMI edges, latest first
  std::vector<std::uint64_t> irqTimes; ///< pending IRQ requests, latest first

  /// Every 32-byte block of the address space: does a read or a write need more than the RAM?
  static constexpr std::uint8_t readHook = 1;
  static constexpr std::uint8_t writeHook = 2;
  std::array<std::uint8_t, 2048> hooks{};

  // The accessors are inlined into the processor's loop (every instruction reads through them).

  /// Reads an opcode in the first cycle of its instruction.
  [[gnu::always_inline]] std::uint8_t fetchOpcode(std::uint16_t address) {
    if ((hooks[address >> 5] & readHook) != 0) [[unlikely]]
      return fetchHooked(address);
    return ram[address];
  }
  /// Reads a byte as the processor does in an instruction's last cycle.
  [[gnu::always_inline]] std::uint8_t read(std::uint16_t address) {
    if ((hooks[address >> 5] & readHook) != 0) [[unlikely]]
      return readHooked(address, cycles - 1);
    return ram[address];
  }
  /// Reads a word, high byte first, in an instruction's last two cycles.
  [[gnu::always_inline]] std::uint16_t readWord(std::uint16_t address) {
    auto next = static_cast<std::uint16_t>(address + 1);
    if (((hooks[address >> 5] | hooks[next >> 5]) & readHook) != 0) [[unlikely]]
      return static_cast<std::uint16_t>(readHooked(address, cycles - 2) << 8 |
                                        readHooked(next, cycles - 1));
    return static_cast<std::uint16_t>(ram[address] << 8 | ram[next]);
  }
  /// Writes a byte as the processor does in an instruction's last cycle.
  [[gnu::always_inline]] void write(std::uint16_t address, std::uint8_t value) {
    if ((hooks[address >> 5] & writeHook) != 0) [[unlikely]]
      return writeHooked(address, value, cycles - 1);
    ram[address] = value;
  }
  /// Writes a word, high byte first, in an instruction's last two cycles.
  [[gnu::always_inline]] void writeWord(std::uint16_t address, std::uint16_t value) {
    auto next = static_cast<std::uint16_t>(address + 1);
    if (((hooks[address >> 5] | hooks[next >> 5]) & writeHook) != 0) [[unlikely]] {
      writeHooked(address, static_cast<std::uint8_t>(value >> 8), cycles - 2);
      writeHooked(next, static_cast<std::uint8_t>(value), cycles - 1);
      return;
    }
    ram[address] = static_cast<std::uint8_t>(value >> 8);
    ram[next] = static_cast<std::uint8_t>(value);
  }
  /// The byte at an address as a memory dump shows it: a device register without the effects
  /// of reading it.
  std::uint8_t peek(std::uint16_t address) const;

  /// Puts an ACIA at base and base + 1.
  void addAcia(std::uint16_t base);
  /// Makes first to last read-only.
  void addReadOnly(std::uint16_t first, std::uint16_t last);
  /// Makes the run stop when the program reaches address.
  void addStop(std::uint16_t address);
  /// Sets or clears the watchFlag bits of first to last; the run stops after an instruction that
  /// made such an access (other than to fetch its own bytes).
  void setWatch(std::uint16_t first, std::uint16_t last, std::uint8_t flags);

private:
  std::uint8_t fetchHooked(std::uint16_t address);
  std::uint8_t readHooked(std::uint16_t address, std::uint64_t time);
  void noteWatch(std::uint16_t address, std::uint8_t value, bool write);
  /// Rebuilds the hook bits of every block from the devices, the ROM and the watches.
  void rebuildHooks();
  void writeHooked(std::uint16_t address, std::uint8_t value, std::uint64_t time);
  void refuseWrite(std::uint16_t address, std::uint8_t value);
  bool isOnChip(std::uint16_t address) const { return hasOnChipIo(processor) && address < 0x20; }
  bool isAcia(std::uint16_t address) const {
    return aciaBase && static_cast<std::uint16_t>(address - *aciaBase) < 2;
  }
};

} // namespace zelk
