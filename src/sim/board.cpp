/*
 * Serves the memory accesses that plain RAM cannot: the inline accessors in the header test a hook
 * bit for each 32-byte block and come here when it is set. Since a block is coarser than a device
 * or a ROM range, the hooked functions decide again by exact address and fall back to RAM. Setup
 * calls mark the blocks, and a change of watches rebuilds the marks. Device accesses and stop
 * requests set nextEvent to 0, so that the run looks at interrupts and stops at the next
 * instruction boundary.
 */
#include "sim/board.h"

#include "host/host.h"
#include "isa/instruction_set.h"

namespace zelk {

namespace {

constexpr std::size_t memorySize = 0x10000;

// make_unique value-initializes the array, so each byte starts at 0.
std::unique_ptr<std::uint8_t[]> zeroedFlags() {
  return std::make_unique<std::uint8_t[]>(memorySize);
}

} // namespace

Board::Board(Processor processorIn, BoardIo& ioIn)
    : processor(processorIn), io(ioIn), ram(zeroedFlags()), readOnly(zeroedFlags()),
      stopAt(zeroedFlags()), watch(zeroedFlags()), romReported(zeroedFlags()), acia(ioIn),
      onChip(ioIn) {
  if (hasOnChipIo(processor)) {
    // Block 0 is exactly $00-$1f, the range of the on-chip registers.
    hooks[0] |= readHook | writeHook;
    // The HD6301's free-running counter takes any value through $09 and $0a.
    onChip.setFullCounterWrite(processor == Processor::HD6301);
  }
  // The vectors are in ROM on every board; a write there is a runaway stack or pointer.
  addReadOnly(firstVector(processor), 0xffff);
}

void Board::addAcia(std::uint16_t base) {
  aciaBase = base;
  // Each register is hooked by itself because the two may lie in different blocks: with base $801f
  // they fall in blocks $400 and $401.
  for (std::uint16_t address : {base, static_cast<std::uint16_t>(base + 1)})
    hooks[address >> 5] |= readHook | writeHook;
}

void Board::addReadOnly(std::uint16_t first, std::uint16_t last) {
  // The counter is wider than an address: a 16-bit one would wrap after $ffff and the loop would
  // not end.
  for (std::uint32_t address = first; address <= last; ++address) {
    readOnly[address] = 1;
    hooks[address >> 5] |= writeHook;
  }
}

// Or-ing keeps a debugger breakpoint at the same address.
void Board::addStop(std::uint16_t address) { stopAt[address] |= stopFlag::until; }

void Board::setWatch(std::uint16_t first, std::uint16_t last, std::uint8_t flags) {
  for (std::uint32_t address = first; address <= last; ++address)
    watch[address] = flags;
  // Cleared flags cannot simply clear their hooks, since a device, ROM or another watch may share
  // the block.
  rebuildHooks();
}

// Every source of hooks must be repeated here, or its accesses would bypass it after the first
// setWatch.
void Board::rebuildHooks() {
  hooks.fill(0);
  watching = false;
  if (hasOnChipIo(processor))
    hooks[0] |= readHook | writeHook;
  if (aciaBase)
    for (std::uint16_t address : {*aciaBase, static_cast<std::uint16_t>(*aciaBase + 1)})
      hooks[address >> 5] |= readHook | writeHook;
  for (std::uint32_t address = 0; address < memorySize; ++address) {
    if (readOnly[address] != 0)
      hooks[address >> 5] |= writeHook;
    if ((watch[address] & watchFlag::read) != 0)
      hooks[address >> 5] |= readHook;
    if ((watch[address] & watchFlag::write) != 0)
      hooks[address >> 5] |= writeHook;
    watching = watching || watch[address] != 0;
  }
}

void Board::noteWatch(std::uint16_t address, std::uint8_t value, bool write) {
  // The instruction's own bytes are read to run it, not as data.
  std::uint8_t length = opcodeMap[ram[instructionAddress]].length();
  // The 16-bit difference also rules out lower addresses: for a two-byte instruction at $1000,
  // $1001 gives 1 and is skipped, while $0fff gives $ffff and is noted.
  if (!write && static_cast<std::uint16_t>(address - instructionAddress) < length)
    return;
  if (watchHit)
    return; // the first access of the instruction is the one shown
  // The old value comes from peek, so the caller must note a write before performing it.
  watchHit = WatchHit{address, instructionAddress, peek(address), value, write};
  stopRequest = StopReason::Watchpoint;
  nextEvent = 0;
}

// An opcode fetch is no data access, so watches are not consulted.
std::uint8_t Board::fetchHooked(std::uint16_t address) {
  if (isOnChip(address)) {
    nextEvent = 0;
    return onChip.read(static_cast<std::uint8_t>(address), cycles);
  }
  if (isAcia(address)) {
    // Reading a register may change when the device next asks for an interrupt.
    nextEvent = 0;
    return acia.read(address - *aciaBase, cycles);
  }
  return ram[address];
}

std::uint8_t Board::readHooked(std::uint16_t address, std::uint64_t time) {
  if (watching && (watch[address] & watchFlag::read) != 0) [[unlikely]]
    noteWatch(address, peek(address), false);
  if (isOnChip(address)) {
    nextEvent = 0;
    return onChip.read(static_cast<std::uint8_t>(address), time);
  }
  if (isAcia(address)) {
    nextEvent = 0;
    return acia.read(address - *aciaBase, time);
  }
  return ram[address];
}

void Board::writeHooked(std::uint16_t address, std::uint8_t value, std::uint64_t time) {
  if (watching && (watch[address] & watchFlag::write) != 0) [[unlikely]]
    noteWatch(address, value, true);
  // Devices come before the ROM test, so their registers stay writable inside a read-only range.
  if (isOnChip(address)) {
    nextEvent = 0;
    onChip.write(static_cast<std::uint8_t>(address), value, time);
    return;
  }
  if (isAcia(address)) {
    nextEvent = 0;
    acia.write(address - *aciaBase, value, time);
    return;
  }
  if (readOnly[address] != 0) {
    refuseWrite(address, value);
    return;
  }
  ram[address] = value;
}

void Board::refuseWrite(std::uint16_t address, std::uint8_t value) {
  // This precedes the check for repeats, so under strict a second write to the same address stops
  // the run too.
  if (strict) {
    stopRequest = StopReason::RomWrite;
    nextEvent = 0;
  }
  if (romReported[address] != 0)
    return;
  // One entry and one warning per address keep a looping program from flooding the report.
  romReported[address] = 1;
  romWrites.push_back({address, instructionAddress, value});
  io.warn(formatText("the instruction at $%04x wrote $%02x to ROM at $%04x; the write was not "
                     "performed",
                     instructionAddress, value, address));
}

std::uint8_t Board::peek(std::uint16_t address) const {
  if (isOnChip(address))
    return onChip.peek(static_cast<std::uint8_t>(address), cycles);
  if (isAcia(address))
    return acia.peek(address - *aciaBase, cycles);
  return ram[address];
}

} // namespace zelk
