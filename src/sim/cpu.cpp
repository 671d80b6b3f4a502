/*
 * Runs the program of a simulated board, for the 6800, the 6801 and the HD6301. runBoard picks a
 * runLoop compiled for the processor, which fetches an opcode, adds its cycles and hands it to
 * Core::execute, where the helpers at the top compute results and condition codes. The state lives
 * in the Board, so a run can stop and go on. Between instructions one comparison with nextEvent
 * decides whether serviceEvents must look at stops and interrupts; an instruction that may let an
 * interrupt in therefore sets nextEvent to 0. resetBoard comes before the first run; stepBoard
 * executes one instruction without that servicing.
 */
#include "sim/cpu.h"

#include "isa/instruction_set.h"

#include <algorithm>
#include <array>

namespace zelk {

namespace {

// --- Condition codes -----------------------------------------------------------------------

constexpr std::uint8_t nzvc = ccBit::n | ccBit::z | ccBit::v | ccBit::c;
// The mask for operations that keep C, such as loads, stores, logic, inc and dec, so that a
// multi-byte addition can step its pointers and counters between the bytes.
constexpr std::uint8_t nzv = ccBit::n | ccBit::z | ccBit::v;

// Evaluated at compile time, so the flags of an 8-bit result cost one table read: $00 gives Z, $80
// to $ff give N, the rest neither.
constexpr std::array<std::uint8_t, 256> makeNz() {
  std::array<std::uint8_t, 256> flags{};
  for (int value = 0; value < 256; ++value)
    flags[value] = static_cast<std::uint8_t>(((value & 0x80) != 0 ? ccBit::n : 0) |
                                             (value == 0 ? ccBit::z : 0));
  return flags;
}
// N and Z of every 8-bit result.
constexpr std::array<std::uint8_t, 256> nzOf = makeNz();

std::uint8_t nz16(std::uint16_t value) {
  return static_cast<std::uint8_t>(((value & 0x8000) != 0 ? ccBit::n : 0) |
                                   (value == 0 ? ccBit::z : 0));
}

// The bits in set are not limited to those in cleared: a bit that is set but not cleared can go
// from 0 to 1 but not back. daa8 relies on this for C.
void setFlags(std::uint8_t& cc, std::uint8_t cleared, unsigned set) {
  cc = static_cast<std::uint8_t>((cc & ~cleared) | set);
}

// Loads, stores and the logical operations: N and Z from the result, V cleared.
std::uint8_t logic8(std::uint8_t& cc, std::uint8_t result) {
  setFlags(cc, nzv, nzOf[result]);
  return result;
}

// These have the signature bitOperation expects, the memory byte first and the mask second; they
// leave the flags to logic8.
std::uint8_t andBits(std::uint8_t m, std::uint8_t mask) { return m & mask; }
std::uint8_t orBits(std::uint8_t m, std::uint8_t mask) { return m | mask; }
std::uint8_t eorBits(std::uint8_t m, std::uint8_t mask) { return m ^ mask; }

std::uint16_t logic16(std::uint8_t& cc, std::uint16_t result) {
  setFlags(cc, nzv, nz16(result));
  return result;
}

std::uint8_t add8(std::uint8_t& cc, std::uint8_t a, std::uint8_t m, unsigned carry) {
  unsigned sum = a + m + carry;
  auto result = static_cast<std::uint8_t>(sum);
  // Bit 4 of a ^ m ^ sum is the carry out of the low digit, moved up to H. V is set when both
  // operands differ in sign from the sum. $7f + $01 = $80 sets H, N and V and leaves Z and C
  // clear.
  setFlags(cc, ccBit::h | nzvc,
           ((a ^ m ^ sum) & 0x10) << 1 | nzOf[result] | ((a ^ sum) & (m ^ sum) & 0x80) >> 6 |
               sum >> 8);
  return result;
}

// Subtractions and compares leave H alone; C is the borrow.
std::uint8_t sub8(std::uint8_t& cc, std::uint8_t a, std::uint8_t m, unsigned borrow) {
  // The unsigned difference wraps below zero, so bit 8 is the borrow: $00 - $01 gives $ff with C
  // set. V needs operands of different signs and a result whose sign is not that of a: $80 - $01 =
  // $7f sets V and leaves C clear.
  unsigned difference = a - m - borrow;
  auto result = static_cast<std::uint8_t>(difference);
  setFlags(cc, nzvc,
           nzOf[result] | ((a ^ m) & (a ^ difference) & 0x80) >> 6 | ((difference >> 8) & 1));
  return result;
}

std::uint16_t add16(std::uint8_t& cc, std::uint16_t d, std::uint16_t m) {
  std::uint32_t sum = std::uint32_t{d} + m;
  auto result = static_cast<std::uint16_t>(sum);
  // The same rules as add8 one word wide, but H is not in the mask and keeps its value. Bit 15
  // moves to V by the shift of 14: $7fff + $0001 = $8000 sets N and V, and the carry in bit 16
  // stays 0.
  setFlags(cc, nzvc, nz16(result) | ((d ^ sum) & (m ^ sum) & 0x8000) >> 14 | sum >> 16);
  return result;
}

std::uint16_t sub16(std::uint8_t& cc, std::uint16_t d, std::uint16_t m) {
  // Widened to 32 bits before subtracting, so that a borrow shows in bit 16: $0000 - $0001 gives
  // $ffff with N and C set.
  std::uint32_t difference = std::uint32_t{d} - m;
  auto result = static_cast<std::uint16_t>(difference);
  setFlags(cc, nzvc,
           nz16(result) | ((d ^ m) & (d ^ difference) & 0x8000) >> 14 | ((difference >> 16) & 1));
  return result;
}

// The shifts and rotates: C is the bit shifted out, V is N exclusive-or C.
std::uint16_t shifted16(std::uint8_t& cc, unsigned result, unsigned carry) {
  // The result may be wider than a word; the cast drops the bit shifted out, which the caller
  // passes separately as carry (0 or 1).
  auto value = static_cast<std::uint16_t>(result);
  unsigned negative = value >> 15;
  setFlags(cc, nzvc, nz16(value) | (negative ^ carry) << 1 | carry);
  return value;
}

std::uint8_t shifted(std::uint8_t& cc, unsigned result, unsigned carry) {
  // Shifting $40 left gives $80: N is 1 and C is 0, so V is set. Shifting $c0 left gives $80
  // again, but with C 1, so V is clear.
  auto value = static_cast<std::uint8_t>(result);
  unsigned negative = value >> 7;
  setFlags(cc, nzvc, nzOf[value] | (negative ^ carry) << 1 | carry);
  return value;
}

std::uint8_t asl8(std::uint8_t& cc, std::uint8_t m) { return shifted(cc, m << 1, m >> 7); }
// Bit 7 is copied back in, which keeps the sign: $81 becomes $c0 with C set.
std::uint8_t asr8(std::uint8_t& cc, std::uint8_t m) {
  return shifted(cc, (m >> 1) | (m & 0x80), m & 1);
}
// A 0 enters at bit 7, so N comes out clear and V equals C.
std::uint8_t lsr8(std::uint8_t& cc, std::uint8_t m) { return shifted(cc, m >> 1, m & 1); }
// The old C enters at bit 0. It is read while the arguments are evaluated, before shifted
// overwrites the flags.
std::uint8_t rol8(std::uint8_t& cc, std::uint8_t m) {
  return shifted(cc, (m << 1) | (cc & ccBit::c), m >> 7);
}
// The old C moves up to bit 7: $01 with C set becomes $80, with C set again from the bit that
// left.
std::uint8_t ror8(std::uint8_t& cc, std::uint8_t m) {
  return shifted(cc, (m >> 1) | (cc & ccBit::c) << 7, m & 1);
}

// As a subtraction from 0, this sets C for every value but 0, and V for $80 alone, whose negation
// is $80 again.
std::uint8_t neg8(std::uint8_t& cc, std::uint8_t m) { return sub8(cc, 0, m, 0); }
// The complement sets C and clears V whatever the operand.
std::uint8_t com8(std::uint8_t& cc, std::uint8_t m) {
  auto result = static_cast<std::uint8_t>(~m);
  setFlags(cc, nzvc, nzOf[result] | ccBit::c);
  return result;
}
// Decrement and increment leave C alone; V marks the step across $80.
std::uint8_t dec8(std::uint8_t& cc, std::uint8_t m) {
  auto result = static_cast<std::uint8_t>(m - 1);
  setFlags(cc, nzv, nzOf[result] | (m == 0x80 ? ccBit::v : 0));
  return result;
}
std::uint8_t inc8(std::uint8_t& cc, std::uint8_t m) {
  auto result = static_cast<std::uint8_t>(m + 1);
  setFlags(cc, nzv, nzOf[result] | (m == 0x7f ? ccBit::v : 0));
  return result;
}
// Unlike a load, a test clears C as well as V. The byte is returned unchanged, so it has the shape
// of the other operations.
std::uint8_t tst8(std::uint8_t& cc, std::uint8_t m) {
  setFlags(cc, nzvc, nzOf[m]);
  return m;
}
// The operand is ignored and taken so that clr8 can be passed to modify, which reads the byte
// before it writes the 0.
std::uint8_t clr8(std::uint8_t& cc, std::uint8_t) {
  setFlags(cc, nzvc, ccBit::z);
  return 0;
}

// Decimal adjust after an addition of two BCD bytes: 6 corrects a low digit above 9 or one
// that carried (H), $60 a high digit likewise; C stays set once set. V is cleared.
std::uint8_t daa8(std::uint8_t& cc, std::uint8_t a) {
  // Worked through: $19 + $28 leaves $41 with H set, and adding 6 gives $47. $99 + $01 leaves $9a,
  // the correction is $66, and the sum $100 gives $00 with Z and C set.
  unsigned low = a & 0x0f;
  unsigned high = a >> 4;
  unsigned correction = 0;
  if ((cc & ccBit::h) != 0 || low > 9)
    correction |= 0x06;
  // A high digit of 9 needs correcting too when the low digit is above 9, because adding 6 below
  // carries into it and makes it 10.
  if ((cc & ccBit::c) != 0 || high > 9 || (high > 8 && low > 9))
    correction |= 0x60;
  unsigned sum = a + correction;
  auto result = static_cast<std::uint8_t>(sum);
  // C is not in the cleared mask, so the carry of the correction can set it but a C from the
  // addition survives. The sum is at most $ff + $66 = $165, so the shift gives 0 or 1.
  setFlags(cc, nzv, nzOf[result] | (sum >> 8));
  return result;
}

// Whether each conditional branch (by the low opcode nibble) is taken, as a bit for every
// combination of N, Z, V and C (the low four bits of the condition codes).
constexpr std::array<std::uint16_t, 16> makeBranchTable() {
  // Built at compile time, it replaces a decision among the branch conditions by a shift and a
  // mask. For beq, nibble 7, the entries with Z are flags 4 to 7 and 12 to 15, so its word is
  // $f0f0.
  std::array<std::uint16_t, 16> table{};
  for (unsigned condition = 0; condition < 16; ++condition) {
    for (unsigned flags = 0; flags < 16; ++flags) {
      bool n = (flags & ccBit::n) != 0;
      bool z = (flags & ccBit::z) != 0;
      bool v = (flags & ccBit::v) != 0;
      bool c = (flags & ccBit::c) != 0;
      // The order is that of the opcodes from $20 on: bra, brn, bhi, bls, bcc, bcs, bne, beq, bvc,
      // bvs, bpl, bmi, bge, blt, bgt, ble. Each even entry is followed by its opposite.
      const bool taken[16] = {true,   false,  !(c || z),    c || z,     !c, c, !z, z, !v, v, !n, n,
                              n == v, n != v, !z && n == v, z || n != v};
      if (taken[condition])
        table[condition] = static_cast<std::uint16_t>(table[condition] | 1u << flags);
    }
  }
  return table;
}
constexpr std::array<std::uint16_t, 16> branchTable = makeBranchTable();

// --- The processor -------------------------------------------------------------------------

template <Processor cpu> class Core {
public:
  // Core holds references and no state of its own, so a temporary one, as enterInterrupt makes to
  // stack the registers, works on the same board as the loop's.
  explicit Core(Board& board) : b(board), r(board.regs) {}

  // Inlined into the loop, so that the registers and the board stay at hand across it.
  [[gnu::always_inline]] inline void execute(std::uint8_t opcode);

  // The stack pointer names the next free byte: the write comes first, then the decrement. From
  // $0000 it wraps to $ffff.
  void push(std::uint8_t value) {
    b.write(r.sp, value);
    --r.sp;
  }
  void pushWord(std::uint16_t value) {
    // The low byte goes first, to the higher address, so that the word lies in memory high byte
    // first, as readWord and the program expect it.
    push(static_cast<std::uint8_t>(value));
    push(static_cast<std::uint8_t>(value >> 8));
  }
  // Stacks every register, as an interrupt and swi and wai do.
  void pushAll() {
    // With the stack pointer at $00ff, PC lands at $fe and $ff, X at $fc and $fd, A at $fb, B at
    // $fa and the condition codes at $f9, leaving the pointer at $f8. returnFromInterrupt must
    // pull in exactly the reverse order.
    pushWord(r.pc);
    pushWord(r.x);
    push(r.a);
    push(r.b);
    push(r.cc);
  }

private:
  std::uint8_t pull() {
    // The increment comes first, the mirror of push, as the pointer names a free byte.
    ++r.sp;
    return b.read(r.sp);
  }
  std::uint16_t pullWord() {
    // The first pull has a statement of its own: two pulls in one expression would have no fixed
    // order, and the bytes could change places.
    std::uint8_t high = pull();
    return static_cast<std::uint16_t>(high << 8 | pull());
  }

  std::uint16_t d() const { return static_cast<std::uint16_t>(r.a << 8 | r.b); }
  void setD(std::uint16_t value) {
    r.a = static_cast<std::uint8_t>(value >> 8);
    r.b = static_cast<std::uint8_t>(value);
  }

  // The operand's address; the program counter moves past the instruction.
  template <AddressMode mode> std::uint16_t address() {
    // Serves the extended, indexed and direct modes; an immediate operand has no address to
    // compute, so load8 and load16 handle it themselves. The operand's position is saved before
    // the program counter moves.
    std::uint16_t operand = static_cast<std::uint16_t>(r.pc + 1);
    if constexpr (mode == AddressMode::Extended) {
      r.pc = static_cast<std::uint16_t>(r.pc + 3);
      return b.readWord(operand);
    }
    r.pc = static_cast<std::uint16_t>(r.pc + 2);
    // The offset is an unsigned byte, 0 to 255, and the sum wraps at 16 bits: X = $fff0 with
    // offset $20 gives $0010. A direct operand is the address itself, within the first 256 bytes.
    if constexpr (mode == AddressMode::Indexed)
      return static_cast<std::uint16_t>(r.x + b.read(operand));
    return b.read(operand);
  }
  template <AddressMode mode> std::uint8_t load8() {
    if constexpr (mode == AddressMode::Immediate) {
      // The program counter moves past both bytes first; the operand is then the byte just behind
      // it.
      r.pc = static_cast<std::uint16_t>(r.pc + 2);
      return b.read(static_cast<std::uint16_t>(r.pc - 1));
    }
    return b.read(address<mode>());
  }
  template <AddressMode mode> std::uint16_t load16() {
    if constexpr (mode == AddressMode::Immediate) {
      r.pc = static_cast<std::uint16_t>(r.pc + 3);
      return b.readWord(static_cast<std::uint16_t>(r.pc - 2));
    }
    return b.readWord(address<mode>());
  }
  // Reads, changes and writes back a byte of memory.
  template <AddressMode mode, typename Operation> void modify(Operation operation) {
    // The address is computed once, so the read and the write meet at the same place and the
    // program counter moves once. The operation gets the live condition codes, which the rotates
    // need for the old C.
    std::uint16_t at = address<mode>();
    b.write(at, operation(r.cc, b.read(at)));
  }

  // The target of a relative branch; the program counter moves past it.
  std::uint16_t branchTarget() {
    // Read as a signed byte and added to the address after the branch: fe at $1001 is -2, so from
    // $1002 the target is $1000.
    auto displacement = static_cast<std::int8_t>(b.read(static_cast<std::uint16_t>(r.pc + 1)));
    r.pc = static_cast<std::uint16_t>(r.pc + 2);
    return static_cast<std::uint16_t>(r.pc + displacement);
  }
  void branch(std::uint8_t opcode) {
    // branchTarget has already moved the program counter past the branch, so a branch that is not
    // taken needs no further step.
    std::uint16_t target = branchTarget();
    // The opcode's low nibble picks the condition's word, and the low four flags pick the bit in
    // it.
    if (((branchTable[opcode & 15] >> (r.cc & 15)) & 1) != 0)
      r.pc = target;
  }
  void call(std::uint16_t target) {
    // The program counter must already be past the calling instruction, as it is pushed as the
    // return address. The callers see to this by computing the target, which moves it, in the
    // argument.
    pushWord(r.pc);
    r.pc = target;
  }

  // The 6800 compares the high bytes for N and V and the whole words for Z, and leaves C
  // alone; the 6801 compares the words as subd does.
  void compareX(std::uint16_t m) {
    if constexpr (cpu != Processor::M6800) {
      (void)sub16(r.cc, r.x, m);
    } else {
      // The subtraction runs on a copy, so that its C and Z do not reach the program. Comparing X
      // = $1200 with $1201 leaves N, Z and V clear here, since the high bytes are equal; on the
      // 6801 it sets N and C.
      std::uint8_t cc = r.cc;
      (void)sub8(cc, static_cast<std::uint8_t>(r.x >> 8), static_cast<std::uint8_t>(m >> 8), 0);
      setFlags(r.cc, nzv, (cc & (ccBit::n | ccBit::v)) | (r.x == m ? ccBit::z : 0));
    }
  }

  void returnFromInterrupt() {
    // Pulls in the reverse of pushAll's order. The fixed bits are forced on because the program
    // may have changed the stacked byte.
    r.cc = pull() | ccBit::fixed;
    r.b = pull();
    r.a = pull();
    r.x = pullWord();
    r.pc = pullWord();
    b.nextEvent = 0; // the mask may have opened
  }
  void softwareInterrupt() {
    // The stacked address is that of the instruction after the swi, where rti goes on.
    r.pc = static_cast<std::uint16_t>(r.pc + 1);
    pushAll();
    // Set after the stacking, so that the stacked condition codes keep the old mask and rti
    // restores it.
    r.cc |= ccBit::i;
    r.pc = b.readWord(vector::swi);
  }
  void waitForInterrupt() {
    r.pc = static_cast<std::uint16_t>(r.pc + 1);
    pushAll();
    // Tells enterInterrupt that the registers are already stacked. With nextEvent at 0, the loop
    // enters serviceEvents before it fetches anything more, and the waiting is done there.
    b.waiting = true;
    b.nextEvent = 0;
  }
  void inherent() { r.pc = static_cast<std::uint16_t>(r.pc + 1); }
  // xgdx: D and X change places; no flag changes.
  void exchangeDX() {
    // X is kept aside, as the next line overwrites it before D takes its value.
    const std::uint16_t x = r.x;
    r.x = d();
    setD(x);
  }
  // slp: the processor stops with nothing stacked until an interrupt is asked for.
  void sleep() {
    // Unlike waiting, this flag leaves the registers unstacked, so an interrupt that is taken
    // stacks them then, with the full cycle count.
    b.sleeping = true;
    b.nextEvent = 0;
  }
  // aim, oim, eim (which write the result back) and tim (which only tests it): the mask, then
  // the address or the offset from X. N and Z from the result, V cleared, C kept.
  template <AddressMode mode, bool writes, typename Operation> void bitOperation(Operation op) {
    // Both operand bytes are read relative to the opcode, so the program counter may move past the
    // instruction only after them.
    const std::uint8_t mask = b.read(static_cast<std::uint16_t>(r.pc + 1));
    std::uint16_t at = b.read(static_cast<std::uint16_t>(r.pc + 2));
    if constexpr (mode == AddressMode::BitIndexed)
      at = static_cast<std::uint16_t>(at + r.x);
    r.pc = static_cast<std::uint16_t>(r.pc + 3);
    const std::uint8_t result = logic8(r.cc, op(b.read(at), mask));
    // tim leaves memory untouched: the flags are set and the result is dropped.
    if constexpr (writes)
      b.write(at, result);
  }
  // D = A * B; C is bit 7 of the product, which rounds its high byte.
  void multiply() {
    // The largest product, 255 * 255 = 65025, fits in D. setD must come first, as the next line
    // takes bit 7 from the new B: $10 * $08 = $0080 sets C, and adding that C to A rounds the 0 up
    // to 1.
    setD(static_cast<std::uint16_t>(r.a * r.b));
    setFlags(r.cc, ccBit::c, r.b >> 7);
  }

  Board& b;
  Registers& r;
};

// One case per opcode that some processor defines; runBoard has already refused (or, on the
// HD6301, trapped) the opcodes the running processor does not define, and counted the cycles.
template <Processor cpu> void Core<cpu>::execute(std::uint8_t opcode) {
  // clang-format off
  switch (opcode) {
  case 0x01: inherent(); break;
  // lsrd and asld move D as one word; the bit that leaves is passed as the carry. The reads of D
  // come before setD changes A and B.
  case 0x04: inherent(); setD(shifted16(r.cc, d() >> 1, d() & 1)); break;
  case 0x05: inherent(); setD(shifted16(r.cc, d() << 1, d() >> 15)); break;
  // tap can clear the interrupt mask, so the events are looked at again before the next
  // instruction, as after cli.
  case 0x06: inherent(); r.cc = r.a | ccBit::fixed; b.nextEvent = 0; break;
  case 0x07: inherent(); r.a = r.cc; break;
  // inx and dex change Z alone, so a loop can test X for 0 while C and N hold the result of
  // something else.
  case 0x08: inherent(); ++r.x; setFlags(r.cc, ccBit::z, r.x == 0 ? ccBit::z : 0); break;
  case 0x09: inherent(); --r.x; setFlags(r.cc, ccBit::z, r.x == 0 ? ccBit::z : 0); break;
  case 0x0a: inherent(); r.cc &= ~ccBit::v; break;
  case 0x0b: inherent(); r.cc |= ccBit::v; break;
  case 0x0c: inherent(); r.cc &= ~ccBit::c; break;
  case 0x0d: inherent(); r.cc |= ccBit::c; break;
  case 0x0e: inherent(); r.cc &= ~ccBit::i; b.nextEvent = 0; break;
  // sei needs no new look at the events: if nextEvent comes early, pendingInterrupt finds the mask
  // set and holds the request back.
  case 0x0f: inherent(); r.cc |= ccBit::i; break;
  case 0x10: inherent(); r.a = sub8(r.cc, r.a, r.b, 0); break;
  case 0x11: inherent(); (void)sub8(r.cc, r.a, r.b, 0); break;
  case 0x16: inherent(); r.b = logic8(r.cc, r.a); break;
  case 0x17: inherent(); r.a = logic8(r.cc, r.b); break;
  case 0x18: inherent(); exchangeDX(); break;
  case 0x19: inherent(); r.a = daa8(r.cc, r.a); break;
  // The program counter moves past the slp first, so that both a stacked return address and a
  // plain wake go on after it.
  case 0x1a: inherent(); sleep(); break;
  case 0x1b: inherent(); r.a = add8(r.cc, r.a, r.b, 0); break;
  case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
  case 0x28: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: case 0x2f:
    branch(opcode); break;
  // tsx adds 1 because the stack pointer names a free byte: X then points at the last byte pushed.
  // txs takes the 1 off again.
  case 0x30: inherent(); r.x = static_cast<std::uint16_t>(r.sp + 1); break;
  case 0x31: inherent(); ++r.sp; break;
  case 0x32: inherent(); r.a = pull(); break;
  case 0x33: inherent(); r.b = pull(); break;
  case 0x34: inherent(); --r.sp; break;
  case 0x35: inherent(); r.sp = static_cast<std::uint16_t>(r.x - 1); break;
  case 0x36: inherent(); push(r.a); break;
  case 0x37: inherent(); push(r.b); break;
  case 0x38: inherent(); r.x = pullWord(); break;
  // No step past the instruction is needed, as the pulled word replaces the program counter.
  case 0x39: r.pc = pullWord(); break;
  // abx adds B as an unsigned byte and changes no flag.
  case 0x3a: inherent(); r.x = static_cast<std::uint16_t>(r.x + r.b); break;
  case 0x3b: returnFromInterrupt(); break;
  case 0x3c: inherent(); pushWord(r.x); break;
  case 0x3d: inherent(); multiply(); break;
  case 0x3e: waitForInterrupt(); break;
  case 0x3f: softwareInterrupt(); break;
  case 0x40: inherent(); r.a = neg8(r.cc, r.a); break;
  case 0x43: inherent(); r.a = com8(r.cc, r.a); break;
  case 0x44: inherent(); r.a = lsr8(r.cc, r.a); break;
  case 0x46: inherent(); r.a = ror8(r.cc, r.a); break;
  case 0x47: inherent(); r.a = asr8(r.cc, r.a); break;
  case 0x48: inherent(); r.a = asl8(r.cc, r.a); break;
  case 0x49: inherent(); r.a = rol8(r.cc, r.a); break;
  case 0x4a: inherent(); r.a = dec8(r.cc, r.a); break;
  case 0x4c: inherent(); r.a = inc8(r.cc, r.a); break;
  case 0x4d: inherent(); (void)tst8(r.cc, r.a); break;
  case 0x4f: inherent(); r.a = clr8(r.cc, r.a); break;
  case 0x50: inherent(); r.b = neg8(r.cc, r.b); break;
  case 0x53: inherent(); r.b = com8(r.cc, r.b); break;
  case 0x54: inherent(); r.b = lsr8(r.cc, r.b); break;
  case 0x56: inherent(); r.b = ror8(r.cc, r.b); break;
  case 0x57: inherent(); r.b = asr8(r.cc, r.b); break;
  case 0x58: inherent(); r.b = asl8(r.cc, r.b); break;
  case 0x59: inherent(); r.b = rol8(r.cc, r.b); break;
  case 0x5a: inherent(); r.b = dec8(r.cc, r.b); break;
  case 0x5c: inherent(); r.b = inc8(r.cc, r.b); break;
  case 0x5d: inherent(); (void)tst8(r.cc, r.b); break;
  case 0x5f: inherent(); r.b = clr8(r.cc, r.b); break;
  case 0x60: modify<AddressMode::Indexed>(neg8); break;
  case 0x61: bitOperation<AddressMode::BitIndexed, true>(andBits); break;
  case 0x62: bitOperation<AddressMode::BitIndexed, true>(orBits); break;
  case 0x65: bitOperation<AddressMode::BitIndexed, true>(eorBits); break;
  case 0x6b: bitOperation<AddressMode::BitIndexed, false>(andBits); break;
  case 0x63: modify<AddressMode::Indexed>(com8); break;
  case 0x64: modify<AddressMode::Indexed>(lsr8); break;
  case 0x66: modify<AddressMode::Indexed>(ror8); break;
  case 0x67: modify<AddressMode::Indexed>(asr8); break;
  case 0x68: modify<AddressMode::Indexed>(asl8); break;
  case 0x69: modify<AddressMode::Indexed>(rol8); break;
  case 0x6a: modify<AddressMode::Indexed>(dec8); break;
  case 0x6c: modify<AddressMode::Indexed>(inc8); break;
  // tst reads memory without writing it back, so it does not go through modify.
  case 0x6d: (void)tst8(r.cc, b.read(address<AddressMode::Indexed>())); break;
  case 0x6e: r.pc = address<AddressMode::Indexed>(); break;
  case 0x6f: modify<AddressMode::Indexed>(clr8); break;
  case 0x70: modify<AddressMode::Extended>(neg8); break;
  case 0x71: bitOperation<AddressMode::BitDirect, true>(andBits); break;
  case 0x72: bitOperation<AddressMode::BitDirect, true>(orBits); break;
  case 0x75: bitOperation<AddressMode::BitDirect, true>(eorBits); break;
  case 0x7b: bitOperation<AddressMode::BitDirect, false>(andBits); break;
  case 0x73: modify<AddressMode::Extended>(com8); break;
  case 0x74: modify<AddressMode::Extended>(lsr8); break;
  case 0x76: modify<AddressMode::Extended>(ror8); break;
  case 0x77: modify<AddressMode::Extended>(asr8); break;
  case 0x78: modify<AddressMode::Extended>(asl8); break;
  case 0x79: modify<AddressMode::Extended>(rol8); break;
  case 0x7a: modify<AddressMode::Extended>(dec8); break;
  case 0x7c: modify<AddressMode::Extended>(inc8); break;
  case 0x7d: (void)tst8(r.cc, b.read(address<AddressMode::Extended>())); break;
  case 0x7e: r.pc = address<AddressMode::Extended>(); break;
  case 0x7f: modify<AddressMode::Extended>(clr8); break;
  case 0x80: r.a = sub8(r.cc, r.a, load8<AddressMode::Immediate>(), 0); break;
  case 0x81: (void)sub8(r.cc, r.a, load8<AddressMode::Immediate>(), 0); break;
  // The old C is passed by value, before sub8 writes the flags, so it comes in as a borrow of 0 or
  // 1. With it a subtraction can be chained over several bytes, low byte first.
  case 0x82: r.a = sub8(r.cc, r.a, load8<AddressMode::Immediate>(), r.cc & ccBit::c); break;
  case 0x83: setD(sub16(r.cc, d(), load16<AddressMode::Immediate>())); break;
  case 0x84: r.a = logic8(r.cc, r.a & load8<AddressMode::Immediate>()); break;
  case 0x85: (void)logic8(r.cc, r.a & load8<AddressMode::Immediate>()); break;
  case 0x86: r.a = logic8(r.cc, load8<AddressMode::Immediate>()); break;
  case 0x88: r.a = logic8(r.cc, r.a ^ load8<AddressMode::Immediate>()); break;
  case 0x89: r.a = add8(r.cc, r.a, load8<AddressMode::Immediate>(), r.cc & ccBit::c); break;
  case 0x8a: r.a = logic8(r.cc, r.a | load8<AddressMode::Immediate>()); break;
  case 0x8b: r.a = add8(r.cc, r.a, load8<AddressMode::Immediate>(), 0); break;
  case 0x8c: compareX(load16<AddressMode::Immediate>()); break;
  // The argument is evaluated before call runs, so the program counter pushed is the address after
  // the bsr.
  case 0x8d: call(branchTarget()); break;
  case 0x8e: r.sp = logic16(r.cc, load16<AddressMode::Immediate>()); break;
  case 0x90: r.a = sub8(r.cc, r.a, load8<AddressMode::Direct>(), 0); break;
  case 0x91: (void)sub8(r.cc, r.a, load8<AddressMode::Direct>(), 0); break;
  case 0x92: r.a = sub8(r.cc, r.a, load8<AddressMode::Direct>(), r.cc & ccBit::c); break;
  case 0x93: setD(sub16(r.cc, d(), load16<AddressMode::Direct>())); break;
  case 0x94: r.a = logic8(r.cc, r.a & load8<AddressMode::Direct>()); break;
  case 0x95: (void)logic8(r.cc, r.a & load8<AddressMode::Direct>()); break;
  case 0x96: r.a = logic8(r.cc, load8<AddressMode::Direct>()); break;
  // Stores set the flags from the value on its way to memory. The address and the flags are
  // independent, so the order in which the two arguments are evaluated does not matter.
  case 0x97: b.write(address<AddressMode::Direct>(), logic8(r.cc, r.a)); break;
  case 0x98: r.a = logic8(r.cc, r.a ^ load8<AddressMode::Direct>()); break;
  case 0x99: r.a = add8(r.cc, r.a, load8<AddressMode::Direct>(), r.cc & ccBit::c); break;
  case 0x9a: r.a = logic8(r.cc, r.a | load8<AddressMode::Direct>()); break;
  case 0x9b: r.a = add8(r.cc, r.a, load8<AddressMode::Direct>(), 0); break;
  case 0x9c: compareX(load16<AddressMode::Direct>()); break;
  case 0x9d: call(address<AddressMode::Direct>()); break;
  case 0x9e: r.sp = logic16(r.cc, load16<AddressMode::Direct>()); break;
  case 0x9f: b.writeWord(address<AddressMode::Direct>(), logic16(r.cc, r.sp)); break;
  case 0xa0: r.a = sub8(r.cc, r.a, load8<AddressMode::Indexed>(), 0); break;
  case 0xa1: (void)sub8(r.cc, r.a, load8<AddressMode::Indexed>(), 0); break;
  case 0xa2: r.a = sub8(r.cc, r.a, load8<AddressMode::Indexed>(), r.cc & ccBit::c); break;
  case 0xa3: setD(sub16(r.cc, d(), load16<AddressMode::Indexed>())); break;
  case 0xa4: r.a = logic8(r.cc, r.a & load8<AddressMode::Indexed>()); break;
  case 0xa5: (void)logic8(r.cc, r.a & load8<AddressMode::Indexed>()); break;
  case 0xa6: r.a = logic8(r.cc, load8<AddressMode::Indexed>()); break;
  case 0xa7: b.write(address<AddressMode::Indexed>(), logic8(r.cc, r.a)); break;
  case 0xa8: r.a = logic8(r.cc, r.a ^ load8<AddressMode::Indexed>()); break;
  case 0xa9: r.a = add8(r.cc, r.a, load8<AddressMode::Indexed>(), r.cc & ccBit::c); break;
  case 0xaa: r.a = logic8(r.cc, r.a | load8<AddressMode::Indexed>()); break;
  case 0xab: r.a = add8(r.cc, r.a, load8<AddressMode::Indexed>(), 0); break;
  case 0xac: compareX(load16<AddressMode::Indexed>()); break;
  case 0xad: call(address<AddressMode::Indexed>()); break;
  case 0xae: r.sp = logic16(r.cc, load16<AddressMode::Indexed>()); break;
  case 0xaf: b.writeWord(address<AddressMode::Indexed>(), logic16(r.cc, r.sp)); break;
  case 0xb0: r.a = sub8(r.cc, r.a, load8<AddressMode::Extended>(), 0); break;
  case 0xb1: (void)sub8(r.cc, r.a, load8<AddressMode::Extended>(), 0); break;
  case 0xb2: r.a = sub8(r.cc, r.a, load8<AddressMode::Extended>(), r.cc & ccBit::c); break;
  case 0xb3: setD(sub16(r.cc, d(), load16<AddressMode::Extended>())); break;
  case 0xb4: r.a = logic8(r.cc, r.a & load8<AddressMode::Extended>()); break;
  case 0xb5: (void)logic8(r.cc, r.a & load8<AddressMode::Extended>()); break;
  case 0xb6: r.a = logic8(r.cc, load8<AddressMode::Extended>()); break;
  case 0xb7: b.write(address<AddressMode::Extended>(), logic8(r.cc, r.a)); break;
  case 0xb8: r.a = logic8(r.cc, r.a ^ load8<AddressMode::Extended>()); break;
  case 0xb9: r.a = add8(r.cc, r.a, load8<AddressMode::Extended>(), r.cc & ccBit::c); break;
  case 0xba: r.a = logic8(r.cc, r.a | load8<AddressMode::Extended>()); break;
  case 0xbb: r.a = add8(r.cc, r.a, load8<AddressMode::Extended>(), 0); break;
  case 0xbc: compareX(load16<AddressMode::Extended>()); break;
  case 0xbd: call(address<AddressMode::Extended>()); break;
  case 0xbe: r.sp = logic16(r.cc, load16<AddressMode::Extended>()); break;
  case 0xbf: b.writeWord(address<AddressMode::Extended>(), logic16(r.cc, r.sp)); break;
  case 0xc0: r.b = sub8(r.cc, r.b, load8<AddressMode::Immediate>(), 0); break;
  case 0xc1: (void)sub8(r.cc, r.b, load8<AddressMode::Immediate>(), 0); break;
  case 0xc2: r.b = sub8(r.cc, r.b, load8<AddressMode::Immediate>(), r.cc & ccBit::c); break;
  case 0xc3: setD(add16(r.cc, d(), load16<AddressMode::Immediate>())); break;
  case 0xc4: r.b = logic8(r.cc, r.b & load8<AddressMode::Immediate>()); break;
  case 0xc5: (void)logic8(r.cc, r.b & load8<AddressMode::Immediate>()); break;
  case 0xc6: r.b = logic8(r.cc, load8<AddressMode::Immediate>()); break;
  case 0xc8: r.b = logic8(r.cc, r.b ^ load8<AddressMode::Immediate>()); break;
  case 0xc9: r.b = add8(r.cc, r.b, load8<AddressMode::Immediate>(), r.cc & ccBit::c); break;
  case 0xca: r.b = logic8(r.cc, r.b | load8<AddressMode::Immediate>()); break;
  case 0xcb: r.b = add8(r.cc, r.b, load8<AddressMode::Immediate>(), 0); break;
  case 0xcc: setD(logic16(r.cc, load16<AddressMode::Immediate>())); break;
  case 0xce: r.x = logic16(r.cc, load16<AddressMode::Immediate>()); break;
  case 0xd0: r.b = sub8(r.cc, r.b, load8<AddressMode::Direct>(), 0); break;
  case 0xd1: (void)sub8(r.cc, r.b, load8<AddressMode::Direct>(), 0); break;
  case 0xd2: r.b = sub8(r.cc, r.b, load8<AddressMode::Direct>(), r.cc & ccBit::c); break;
  case 0xd3: setD(add16(r.cc, d(), load16<AddressMode::Direct>())); break;
  case 0xd4: r.b = logic8(r.cc, r.b & load8<AddressMode::Direct>()); break;
  case 0xd5: (void)logic8(r.cc, r.b & load8<AddressMode::Direct>()); break;
  case 0xd6: r.b = logic8(r.cc, load8<AddressMode::Direct>()); break;
  case 0xd7: b.write(address<AddressMode::Direct>(), logic8(r.cc, r.b)); break;
  case 0xd8: r.b = logic8(r.cc, r.b ^ load8<AddressMode::Direct>()); break;
  case 0xd9: r.b = add8(r.cc, r.b, load8<AddressMode::Direct>(), r.cc & ccBit::c); break;
  case 0xda: r.b = logic8(r.cc, r.b | load8<AddressMode::Direct>()); break;
  case 0xdb: r.b = add8(r.cc, r.b, load8<AddressMode::Direct>(), 0); break;
  case 0xdc: setD(logic16(r.cc, load16<AddressMode::Direct>())); break;
  case 0xdd: b.writeWord(address<AddressMode::Direct>(), logic16(r.cc, d())); break;
  case 0xde: r.x = logic16(r.cc, load16<AddressMode::Direct>()); break;
  case 0xdf: b.writeWord(address<AddressMode::Direct>(), logic16(r.cc, r.x)); break;
  case 0xe0: r.b = sub8(r.cc, r.b, load8<AddressMode::Indexed>(), 0); break;
  case 0xe1: (void)sub8(r.cc, r.b, load8<AddressMode::Indexed>(), 0); break;
  case 0xe2: r.b = sub8(r.cc, r.b, load8<AddressMode::Indexed>(), r.cc & ccBit::c); break;
  case 0xe3: setD(add16(r.cc, d(), load16<AddressMode::Indexed>())); break;
  case 0xe4: r.b = logic8(r.cc, r.b & load8<AddressMode::Indexed>()); break;
  case 0xe5: (void)logic8(r.cc, r.b & load8<AddressMode::Indexed>()); break;
  case 0xe6: r.b = logic8(r.cc, load8<AddressMode::Indexed>()); break;
  case 0xe7: b.write(address<AddressMode::Indexed>(), logic8(r.cc, r.b)); break;
  case 0xe8: r.b = logic8(r.cc, r.b ^ load8<AddressMode::Indexed>()); break;
  case 0xe9: r.b = add8(r.cc, r.b, load8<AddressMode::Indexed>(), r.cc & ccBit::c); break;
  case 0xea: r.b = logic8(r.cc, r.b | load8<AddressMode::Indexed>()); break;
  case 0xeb: r.b = add8(r.cc, r.b, load8<AddressMode::Indexed>(), 0); break;
  case 0xec: setD(logic16(r.cc, load16<AddressMode::Indexed>())); break;
  case 0xed: b.writeWord(address<AddressMode::Indexed>(), logic16(r.cc, d())); break;
  case 0xee: r.x = logic16(r.cc, load16<AddressMode::Indexed>()); break;
  case 0xef: b.writeWord(address<AddressMode::Indexed>(), logic16(r.cc, r.x)); break;
  case 0xf0: r.b = sub8(r.cc, r.b, load8<AddressMode::Extended>(), 0); break;
  case 0xf1: (void)sub8(r.cc, r.b, load8<AddressMode::Extended>(), 0); break;
  case 0xf2: r.b = sub8(r.cc, r.b, load8<AddressMode::Extended>(), r.cc & ccBit::c); break;
  case 0xf3: setD(add16(r.cc, d(), load16<AddressMode::Extended>())); break;
  case 0xf4: r.b = logic8(r.cc, r.b & load8<AddressMode::Extended>()); break;
  case 0xf5: (void)logic8(r.cc, r.b & load8<AddressMode::Extended>()); break;
  case 0xf6: r.b = logic8(r.cc, load8<AddressMode::Extended>()); break;
  case 0xf7: b.write(address<AddressMode::Extended>(), logic8(r.cc, r.b)); break;
  case 0xf8: r.b = logic8(r.cc, r.b ^ load8<AddressMode::Extended>()); break;
  case 0xf9: r.b = add8(r.cc, r.b, load8<AddressMode::Extended>(), r.cc & ccBit::c); break;
  case 0xfa: r.b = logic8(r.cc, r.b | load8<AddressMode::Extended>()); break;
  case 0xfb: r.b = add8(r.cc, r.b, load8<AddressMode::Extended>(), 0); break;
  case 0xfc: setD(logic16(r.cc, load16<AddressMode::Extended>())); break;
  case 0xfd: b.writeWord(address<AddressMode::Extended>(), logic16(r.cc, d())); break;
  case 0xfe: r.x = logic16(r.cc, load16<AddressMode::Extended>()); break;
  case 0xff: b.writeWord(address<AddressMode::Extended>(), logic16(r.cc, r.x)); break;
  default: break;
  }
  // clang-format on
}

// --- Between instructions ------------------------------------------------------------------

// An interrupt stacks the registers in 12 cycles; after a wai, which has stacked them
// already, fetching the vector takes 4.
constexpr std::uint8_t interruptCycles = 12;
constexpr std::uint8_t wakeCycles = 4;

// The HD6301's trap of an undefined opcode, from its fetch to the vector: stacking the
// registers as an interrupt does, as swi does in its 12 cycles. The sources of the chip's
// timing disagree (12 and 17); the manual page says which is taken.
constexpr std::uint8_t trapCycles = 12;

// Whether the IRQ line or an on-chip source asks for an interrupt now, whatever the mask.
bool irqRequested(Board& b, std::uint64_t now, bool& fromCommandLine) {
  // The times must be kept with the earliest last, since back is the one looked at and popped. The
  // flag tells the caller whether the request came from that list and so has to be removed once
  // taken.
  fromCommandLine = !b.irqTimes.empty() && b.irqTimes.back() <= now;
  return fromCommandLine || (b.aciaBase && b.acia.irq(now));
}

// The vector of the interrupt the processor takes now, or 0: a pending NMI; else, with the
// mask clear, the IRQ line (the ACIA and --irq), then the on-chip sources of the 6801 and the
// HD6301.
std::uint16_t pendingInterrupt(Board& b) {
  std::uint64_t now = b.cycles;
  // Looked at before the mask, which does not hold an NMI back. The time is popped as the
  // interrupt is taken, so each entry causes one.
  if (!b.nmiTimes.empty() && b.nmiTimes.back() <= now) {
    b.nmiTimes.pop_back();
    return vector::nmi;
  }
  // A masked request stays in its list or its device and is found again once the mask opens.
  if ((b.regs.cc & ccBit::i) != 0)
    return 0;
  bool fromCommandLine = false;
  if (irqRequested(b, now, fromCommandLine)) {
    // A request from the command line holds the line until the processor takes it.
    if (fromCommandLine)
      b.irqTimes.pop_back();
    return vector::irq;
  }
  // The on-chip sources name their own vector, or 0 when none of them asks.
  if (hasOnChipIo(b.processor))
    return b.onChip.irqVector(now);
  return 0;
}

// Whether an interrupt is asked for that the mask holds back: it ends an slp all the same.
bool maskedInterruptRequested(Board& b) {
  // This is a look without an effect: no time is popped, so the request is still there when the
  // program clears the mask.
  std::uint64_t now = b.cycles;
  bool fromCommandLine = false;
  return irqRequested(b, now, fromCommandLine) ||
         (hasOnChipIo(b.processor) && b.onChip.irqVector(now) != 0);
}

// The earliest time after now at which an interrupt may be asked for (one the mask holds back
// too, with ignoringMask), or never.
std::uint64_t nextWake(Board& b, bool ignoringMask) {
  std::uint64_t now = b.cycles;
  std::uint64_t next = never;
  // A time that has passed is moved to the next cycle. A wait thus moves forward on every turn of
  // serviceEvents instead of standing still at the present.
  auto earlier = [&](std::uint64_t at) { next = std::min(next, std::max(at, now + 1)); };
  if (!b.nmiTimes.empty())
    earlier(b.nmiTimes.back());
  // With the mask set an NMI is the one thing left to wait for. A sleeping processor passes
  // ignoringMask, as a masked request wakes it too.
  if ((b.regs.cc & ccBit::i) != 0 && !ignoringMask)
    return next;
  if (!b.irqTimes.empty())
    earlier(b.irqTimes.back());
  if (b.aciaBase)
    earlier(b.acia.nextIrq(now));
  if (hasOnChipIo(b.processor))
    earlier(b.onChip.nextIrq(now));
  return next;
}

template <Processor cpu> void enterInterrupt(Board& b, std::uint16_t vector, Observer* observer) {
  // After a wai the IRQ at cycle 50 costs 4 cycles, and the handler starts at 54; an interrupted
  // instruction stream pays the full 12.
  std::uint8_t cycles = b.waiting ? wakeCycles : interruptCycles;
  b.cycles += cycles;
  // Taken while the program counter still holds the interrupted place, before the vector replaces
  // it.
  b.instructionAddress = b.regs.pc;
  // waiting must be tested before it is cleared below: stacking a second time after a wai would
  // leave rti with a frame too many.
  if (!b.waiting)
    Core<cpu>(b).pushAll();
  b.waiting = false;
  b.sleeping = false;
  // The mask is set after the stacking, so the stacked condition codes hold the old one and rti
  // opens it again.
  b.regs.cc |= ccBit::i;
  b.regs.pc = b.readWord(vector);
  if (observer != nullptr)
    observer->interrupt(b, vector, cycles);
}

// The HD6301 traps an opcode it does not define at `at`: the registers stacked as for an
// interrupt, with the opcode's address + 1 as the return address, then the vector at $ffee.
template <Processor cpu> void enterTrap(Board& b, std::uint16_t at, Observer* observer) {
  b.cycles += trapCycles;
  b.instructionAddress = at;
  // Must precede the stacking, as pushAll stores the program counter as it stands. The trap adds
  // cycles but does not count as an instruction.
  b.regs.pc = static_cast<std::uint16_t>(at + 1);
  Core<cpu>(b).pushAll();
  b.regs.cc |= ccBit::i;
  b.regs.pc = b.readWord(vector::trap);
  if (observer != nullptr)
    observer->interrupt(b, vector::trap, trapCycles);
}

// Everything between two instructions that is not the next instruction: the stops, the
// interrupts and the time a wai or an slp waits. Sets the time at which to look again.
template <Processor cpu> StopReason serviceEvents(Board& b, Observer* observer) {
  for (;;) {
    // A requested stop comes before everything else, then the cycle limit, so no interrupt is
    // taken once the run is due to end.
    if (b.stopRequest != StopReason::None)
      return b.stopRequest;
    // Looked at between instructions, so the count can pass the limit: with a limit of 10,
    // branches of 4 cycles stop at 12.
    if (b.cycles >= b.maxCycles)
      return StopReason::MaxCycles;
    if (std::uint16_t vector = pendingInterrupt(b); vector != 0) {
      enterInterrupt<cpu>(b, vector, observer);
      // Go round again, since taking the interrupt used cycles, in which the limit may have been
      // reached or an NMI fallen due.
      continue;
    }
    // An interrupt the mask holds back ends a sleep; the program goes on after the slp.
    if (b.sleeping && maskedInterruptRequested(b))
      b.sleeping = false;
    // If the sleep has just ended, the flag is clear here and the mask counts again, as it does
    // for a running program.
    std::uint64_t wake = nextWake(b, b.sleeping);
    if (!b.waiting && !b.sleeping) {
      // Nothing can happen before this time, so until then the loop needs no more than its one
      // comparison. Including maxCycles makes that comparison serve the limit too.
      b.nextEvent = std::min(wake, b.maxCycles);
      return StopReason::None;
    }
    // No source can ask for an interrupt any more, so the wait would last forever; an slp ends the
    // run with the same reason as a wai.
    if (wake == never)
      return StopReason::Wai;
    // The waiting time is skipped in one jump: a wai that ends at cycle 11 with an IRQ at 50 sets
    // the count to 50, and the next turn takes the interrupt.
    b.cycles = std::min(wake, b.maxCycles);
  }
}

// observed is a template parameter so that the loop without an observer carries no test for one.
// With it true, the observer must not be null.
template <Processor cpu, bool observed> StopReason runLoop(Board& b, Observer* observer) {
  // The processor's enumerator value is the index, so the order of the columns and that of the
  // enumeration must agree.
  const CycleColumn& cycleTable = cycleColumns[static_cast<std::size_t>(cpu)];
  Core<cpu> core(b);
  for (;;) {
    // Also true at the start of a run after resetBoard, which sets nextEvent to 0, so times and
    // limits set beforehand are seen.
    if (b.cycles >= b.nextEvent) {
      StopReason stop = serviceEvents<cpu>(b, observer);
      if (stop != StopReason::None)
        return stop;
    }
    std::uint16_t at = b.regs.pc;
    // Tested before the fetch, so the instruction at the stop has not run and its cycles are not
    // counted. Running again stops at once unless the flag is cleared or stepBoard has moved past
    // it.
    if (b.stopAt[at] != 0)
      return StopReason::Until;
    std::uint8_t opcode = b.fetchOpcode(at);
    std::uint8_t cycles = cycleTable[opcode];
    // 0 cycles marks an undefined opcode. On the 6800 and 6801 the run ends with the program
    // counter still on it and without counting it.
    if (cycles == 0) {
      if constexpr (cpu != Processor::HD6301)
        return StopReason::UndefinedOpcode;
      enterTrap<cpu>(b, at, observed ? observer : nullptr);
      continue;
    }
    b.instructionAddress = at;
    // Counted before the execution, so while execute runs, cycles already holds the time at which
    // the instruction ends.
    b.cycles += cycles;
    ++b.instructions;
    core.execute(opcode);
    // Called after the instruction, so the observer sees its results. The address is passed along
    // because the program counter has moved on.
    if constexpr (observed)
      observer->instruction(b, at, cycles);
  }
}

// The choice between the two loops is made once per run instead of once per instruction.
template <Processor cpu> StopReason runAs(Board& board, Observer* observer) {
  return observer != nullptr ? runLoop<cpu, true>(board, observer)
                             : runLoop<cpu, false>(board, nullptr);
}

template <Processor cpu> bool stepAs(Board& board) {
  // No stop, cycle limit or interrupt is looked at here, so a step can leave an address that has a
  // stop on it. After a wai the board is marked as waiting, and the next runBoard does the wait.
  std::uint16_t at = board.regs.pc;
  std::uint8_t opcode = board.fetchOpcode(at);
  std::uint8_t cycles = cyclesOf(cpu, opcode);
  if (cycles == 0) {
    if constexpr (cpu != Processor::HD6301)
      return false;
    enterTrap<cpu>(board, at, nullptr);
    // A trap counts as a step done, with the program counter at the handler.
    return true;
  }
  board.instructionAddress = at;
  board.cycles += cycles;
  ++board.instructions;
  Core<cpu>(board).execute(opcode);
  return true;
}

} // namespace

void resetBoard(Board& board, std::optional<std::uint16_t> start) {
  // Registers and the waiting state start afresh; memory, the cycle and instruction counts and the
  // interrupt times are left as they are.
  board.regs = Registers{};
  // A given start replaces the vector, and because it is optional, $0000 is a valid one. Otherwise
  // the high byte comes from the vector's first address: $10 and $00 give $1000.
  board.regs.pc = start ? *start
                        : static_cast<std::uint16_t>(board.peek(vector::reset) << 8 |
                                                     board.peek(vector::reset + 1));
  // A reset ends a wai and an slp.
  board.waiting = false;
  board.sleeping = false;
  // Makes the first turn of runLoop enter serviceEvents, which works out the real time of the next
  // event.
  board.nextEvent = 0;
}

StopReason runBoard(Board& board, Observer* observer) {
  // Turns the processor, known at run time, into a template argument, so the differences between
  // processors are settled inside the loop at compile time.
  switch (board.processor) {
  case Processor::M6800:
    return runAs<Processor::M6800>(board, observer);
  case Processor::M6801:
    return runAs<Processor::M6801>(board, observer);
  case Processor::HD6301:
    return runAs<Processor::HD6301>(board, observer);
  }
  // Reached for a processor value that has no case above.
  return StopReason::UndefinedOpcode;
}

bool stepBoard(Board& board) {
  // The same choice as in runBoard; a new processor needs a case in both. False means the opcode
  // is undefined and nothing was executed.
  switch (board.processor) {
  case Processor::M6800:
    return stepAs<Processor::M6800>(board);
  case Processor::M6801:
    return stepAs<Processor::M6801>(board);
  case Processor::HD6301:
    return stepAs<Processor::HD6301>(board);
  }
  return false;
}

} // namespace zelk
