/*
 * Describes the 256 opcodes of the 6800 and 6801 families in one constant array, indexed directly
 * by the opcode byte. Both processors share a row's mnemonic, mode and length; only the cycle
 * counts differ, and a count of 0 says that this processor lacks the opcode. The assertions after
 * the table check its size, each row's agreement with itself and the number of opcodes per
 * processor, so a slip in these stops the build. cycleColumn then draws one processor's counts out
 * of the rows, for use where only the timing matters.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zelk {

/// How an instruction finds its operand, which also fixes its length.
enum class AddressMode : std::uint8_t {
  // Such a row still has length 1, so a reader that steps by length passes over the byte and goes
  // on with the next one.
  Undefined,     ///< no instruction has this opcode
  // The register, if there is one, is part of the mnemonic: $4f is clra and $5f is clrb.
  Inherent,      ///< the opcode alone
  // $86 $10 is "ldaa #$10".
  Immediate,     ///< one byte of data
  // Used by the instructions on 16-bit registers: subd, addd, cpx, lds, ldd and ldx. $ce $12 $34
  // is "ldx #$1234".
  ImmediateWord, ///< two bytes of data, high byte first
  // The high byte of the address is taken as 0, which saves a byte against Extended and, for ldaa,
  // a cycle: $96 $80 takes 3 and $b6 $00 $80 takes 4.
  Direct,        ///< an address below $100 in one byte
  // $a6 $ff is "ldaa $ff,x" and reads at X + 255, not at X - 1; only Relative has a signed byte.
  Indexed,       ///< an unsigned offset from X in one byte
  // $7e $e0 $00 is "jmp $e000".
  Extended,      ///< an address in two bytes, high byte first
  // These instructions are all two bytes long, so the target is the opcode's address + 2 + the
  // displacement. $20 $fe is a bra to itself, since $fe is -2.
  Relative,      ///< a signed displacement from the next instruction
};

/// One opcode: its mnemonic, operand, length and cycle counts on both processors.
struct InstructionInfo {
  // A name alone does not mean that the processor at hand has the opcode: mul ($3d) is named, but
  // its cycles6800 is 0. Check the cycle count first, then use the name.
  const char* mnemonic; ///< nullptr when no processor defines the opcode
  // Holds for both processors, so an opcode that meant different things on the two could not be
  // described by one row.
  AddressMode mode;
  // Follows from mode, and rowIsConsistent holds the two together. It is 1, not 0, in an undefined
  // row.
  std::uint8_t length;     ///< bytes, the opcode included
  // Doubles as the flag for a defined opcode, which works because no instruction takes 0 cycles.
  // brn has 0 here and 3 in cycles6801, so $21 is undefined on a 6800.
  std::uint8_t cycles6800; ///< E cycles on the 6800/6802; 0 where the opcode is undefined
  // Never 0 where cycles6800 is not, as an assertion below checks. The count can go either way
  // between the processors: psha falls from 4 to 3, while cpx with immediate data rises from 3 to
  // 4.
  std::uint8_t cycles6801; ///< E cycles on the 6801/6803; 0 where the opcode is undefined
};

namespace opmode {
// Short names for the table's rows. They have a namespace of their own, so that words as common as
// dir and ext don't become names in zelk itself.
constexpr AddressMode und = AddressMode::Undefined;
constexpr AddressMode inh = AddressMode::Inherent;
constexpr AddressMode imm = AddressMode::Immediate;
// One byte longer than imm. A row that takes one for the other fails rowIsConsistent, unless its
// length is wrong in the same way.
constexpr AddressMode imw = AddressMode::ImmediateWord;
constexpr AddressMode dir = AddressMode::Direct;
constexpr AddressMode idx = AddressMode::Indexed;
constexpr AddressMode ext = AddressMode::Extended;
constexpr AddressMode rel = AddressMode::Relative;
} // namespace opmode

/// Every opcode, in opcode order. The cycle counts are the datasheets' for each processor:
/// the 6801 is faster in its indexed, extended and stack forms and slower in cpx.
constexpr InstructionInfo instructionTable[] = {
    // clang-format off
    // opcode 00
    {nullptr, opmode::und, 1,  0,  0}, {"nop",  opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {nullptr, opmode::und, 1, 0,  0},
    {"lsrd",  opmode::inh, 1,  0,  3}, {"asld", opmode::inh, 1,  0,  3},
    {"tap",   opmode::inh, 1,  2,  2}, {"tpa",  opmode::inh, 1,  2,  2},
    {"inx",   opmode::inh, 1,  4,  3}, {"dex",  opmode::inh, 1,  4,  3},
    {"clv",   opmode::inh, 1,  2,  2}, {"sev",  opmode::inh, 1,  2,  2},
    {"clc",   opmode::inh, 1,  2,  2}, {"sec",  opmode::inh, 1,  2,  2},
    {"cli",   opmode::inh, 1,  2,  2}, {"sei",  opmode::inh, 1,  2,  2},
    // opcode 10
    {"sba",   opmode::inh, 1,  2,  2}, {"cba",  opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {nullptr, opmode::und, 1, 0,  0},
    {"tab",   opmode::inh, 1,  2,  2}, {"tba",  opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {"daa",  opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {"aba",  opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {nullptr, opmode::und, 1, 0,  0},
    // opcode 20: brn is a 6801 addition
    {"bra",   opmode::rel, 2,  4,  3}, {"brn",  opmode::rel, 2,  0,  3},
    {"bhi",   opmode::rel, 2,  4,  3}, {"bls",  opmode::rel, 2,  4,  3},
    {"bcc",   opmode::rel, 2,  4,  3}, {"bcs",  opmode::rel, 2,  4,  3},
    {"bne",   opmode::rel, 2,  4,  3}, {"beq",  opmode::rel, 2,  4,  3},
    {"bvc",   opmode::rel, 2,  4,  3}, {"bvs",  opmode::rel, 2,  4,  3},
    {"bpl",   opmode::rel, 2,  4,  3}, {"bmi",  opmode::rel, 2,  4,  3},
    {"bge",   opmode::rel, 2,  4,  3}, {"blt",  opmode::rel, 2,  4,  3},
    {"bgt",   opmode::rel, 2,  4,  3}, {"ble",  opmode::rel, 2,  4,  3},
    // opcode 30
    {"tsx",   opmode::inh, 1,  4,  3}, {"ins",  opmode::inh, 1,  4,  3},
    {"pula",  opmode::inh, 1,  4,  4}, {"pulb", opmode::inh, 1,  4,  4},
    {"des",   opmode::inh, 1,  4,  3}, {"txs",  opmode::inh, 1,  4,  3},
    {"psha",  opmode::inh, 1,  4,  3}, {"pshb", opmode::inh, 1,  4,  3},
    {"pulx",  opmode::inh, 1,  0,  5}, {"rts",  opmode::inh, 1,  5,  5},
    {"abx",   opmode::inh, 1,  0,  3}, {"rti",  opmode::inh, 1, 10, 10},
    {"pshx",  opmode::inh, 1,  0,  4}, {"mul",  opmode::inh, 1,  0, 10},
    {"wai",   opmode::inh, 1,  9,  9}, {"swi",  opmode::inh, 1, 12, 12},
    // opcode 40
    {"nega",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {"coma", opmode::inh, 1,  2,  2},
    {"lsra",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"rora",  opmode::inh, 1,  2,  2}, {"asra", opmode::inh, 1,  2,  2},
    {"asla",  opmode::inh, 1,  2,  2}, {"rola", opmode::inh, 1,  2,  2},
    {"deca",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"inca",  opmode::inh, 1,  2,  2}, {"tsta", opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {"clra", opmode::inh, 1,  2,  2},
    // opcode 50
    {"negb",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {"comb", opmode::inh, 1,  2,  2},
    {"lsrb",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"rorb",  opmode::inh, 1,  2,  2}, {"asrb", opmode::inh, 1,  2,  2},
    {"aslb",  opmode::inh, 1,  2,  2}, {"rolb", opmode::inh, 1,  2,  2},
    {"decb",  opmode::inh, 1,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"incb",  opmode::inh, 1,  2,  2}, {"tstb", opmode::inh, 1,  2,  2},
    {nullptr, opmode::und, 1,  0,  0}, {"clrb", opmode::inh, 1,  2,  2},
    // opcode 60
    {"neg",   opmode::idx, 2,  7,  6}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {"com",  opmode::idx, 2,  7,  6},
    {"lsr",   opmode::idx, 2,  7,  6}, {nullptr, opmode::und, 1, 0,  0},
    {"ror",   opmode::idx, 2,  7,  6}, {"asr",  opmode::idx, 2,  7,  6},
    {"asl",   opmode::idx, 2,  7,  6}, {"rol",  opmode::idx, 2,  7,  6},
    {"dec",   opmode::idx, 2,  7,  6}, {nullptr, opmode::und, 1, 0,  0},
    {"inc",   opmode::idx, 2,  7,  6}, {"tst",  opmode::idx, 2,  7,  6},
    {"jmp",   opmode::idx, 2,  4,  3}, {"clr",  opmode::idx, 2,  7,  6},
    // opcode 70
    {"neg",   opmode::ext, 3,  6,  6}, {nullptr, opmode::und, 1, 0,  0},
    {nullptr, opmode::und, 1,  0,  0}, {"com",  opmode::ext, 3,  6,  6},
    {"lsr",   opmode::ext, 3,  6,  6}, {nullptr, opmode::und, 1, 0,  0},
    {"ror",   opmode::ext, 3,  6,  6}, {"asr",  opmode::ext, 3,  6,  6},
    {"asl",   opmode::ext, 3,  6,  6}, {"rol",  opmode::ext, 3,  6,  6},
    {"dec",   opmode::ext, 3,  6,  6}, {nullptr, opmode::und, 1, 0,  0},
    {"inc",   opmode::ext, 3,  6,  6}, {"tst",  opmode::ext, 3,  6,  6},
    {"jmp",   opmode::ext, 3,  3,  3}, {"clr",  opmode::ext, 3,  6,  6},
    // opcode 80
    {"suba",  opmode::imm, 2,  2,  2}, {"cmpa", opmode::imm, 2,  2,  2},
    {"sbca",  opmode::imm, 2,  2,  2}, {"subd", opmode::imw, 3,  0,  4},
    {"anda",  opmode::imm, 2,  2,  2}, {"bita", opmode::imm, 2,  2,  2},
    {"ldaa",  opmode::imm, 2,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"eora",  opmode::imm, 2,  2,  2}, {"adca", opmode::imm, 2,  2,  2},
    {"oraa",  opmode::imm, 2,  2,  2}, {"adda", opmode::imm, 2,  2,  2},
    {"cpx",   opmode::imw, 3,  3,  4}, {"bsr",  opmode::rel, 2,  8,  6},
    {"lds",   opmode::imw, 3,  3,  3}, {nullptr, opmode::und, 1, 0,  0},
    // opcode 90: jsr direct is a 6801 addition
    {"suba",  opmode::dir, 2,  3,  3}, {"cmpa", opmode::dir, 2,  3,  3},
    {"sbca",  opmode::dir, 2,  3,  3}, {"subd", opmode::dir, 2,  0,  5},
    {"anda",  opmode::dir, 2,  3,  3}, {"bita", opmode::dir, 2,  3,  3},
    {"ldaa",  opmode::dir, 2,  3,  3}, {"staa", opmode::dir, 2,  4,  3},
    {"eora",  opmode::dir, 2,  3,  3}, {"adca", opmode::dir, 2,  3,  3},
    {"oraa",  opmode::dir, 2,  3,  3}, {"adda", opmode::dir, 2,  3,  3},
    {"cpx",   opmode::dir, 2,  4,  5}, {"jsr",  opmode::dir, 2,  0,  5},
    {"lds",   opmode::dir, 2,  4,  4}, {"sts",  opmode::dir, 2,  5,  4},
    // opcode a0
    {"suba",  opmode::idx, 2,  5,  4}, {"cmpa", opmode::idx, 2,  5,  4},
    {"sbca",  opmode::idx, 2,  5,  4}, {"subd", opmode::idx, 2,  0,  6},
    {"anda",  opmode::idx, 2,  5,  4}, {"bita", opmode::idx, 2,  5,  4},
    {"ldaa",  opmode::idx, 2,  5,  4}, {"staa", opmode::idx, 2,  6,  4},
    {"eora",  opmode::idx, 2,  5,  4}, {"adca", opmode::idx, 2,  5,  4},
    {"oraa",  opmode::idx, 2,  5,  4}, {"adda", opmode::idx, 2,  5,  4},
    {"cpx",   opmode::idx, 2,  6,  6}, {"jsr",  opmode::idx, 2,  8,  6},
    {"lds",   opmode::idx, 2,  6,  5}, {"sts",  opmode::idx, 2,  7,  5},
    // opcode b0
    {"suba",  opmode::ext, 3,  4,  4}, {"cmpa", opmode::ext, 3,  4,  4},
    {"sbca",  opmode::ext, 3,  4,  4}, {"subd", opmode::ext, 3,  0,  6},
    {"anda",  opmode::ext, 3,  4,  4}, {"bita", opmode::ext, 3,  4,  4},
    {"ldaa",  opmode::ext, 3,  4,  4}, {"staa", opmode::ext, 3,  5,  4},
    {"eora",  opmode::ext, 3,  4,  4}, {"adca", opmode::ext, 3,  4,  4},
    {"oraa",  opmode::ext, 3,  4,  4}, {"adda", opmode::ext, 3,  4,  4},
    {"cpx",   opmode::ext, 3,  5,  6}, {"jsr",  opmode::ext, 3,  9,  6},
    {"lds",   opmode::ext, 3,  5,  5}, {"sts",  opmode::ext, 3,  6,  5},
    // opcode c0
    {"subb",  opmode::imm, 2,  2,  2}, {"cmpb", opmode::imm, 2,  2,  2},
    {"sbcb",  opmode::imm, 2,  2,  2}, {"addd", opmode::imw, 3,  0,  4},
    {"andb",  opmode::imm, 2,  2,  2}, {"bitb", opmode::imm, 2,  2,  2},
    {"ldab",  opmode::imm, 2,  2,  2}, {nullptr, opmode::und, 1, 0,  0},
    {"eorb",  opmode::imm, 2,  2,  2}, {"adcb", opmode::imm, 2,  2,  2},
    {"orab",  opmode::imm, 2,  2,  2}, {"addb", opmode::imm, 2,  2,  2},
    {"ldd",   opmode::imw, 3,  0,  3}, {nullptr, opmode::und, 1, 0,  0},
    {"ldx",   opmode::imw, 3,  3,  3}, {nullptr, opmode::und, 1, 0,  0},
    // opcode d0
    {"subb",  opmode::dir, 2,  3,  3}, {"cmpb", opmode::dir, 2,  3,  3},
    {"sbcb",  opmode::dir, 2,  3,  3}, {"addd", opmode::dir, 2,  0,  5},
    {"andb",  opmode::dir, 2,  3,  3}, {"bitb", opmode::dir, 2,  3,  3},
    {"ldab",  opmode::dir, 2,  3,  3}, {"stab", opmode::dir, 2,  4,  3},
    {"eorb",  opmode::dir, 2,  3,  3}, {"adcb", opmode::dir, 2,  3,  3},
    {"orab",  opmode::dir, 2,  3,  3}, {"addb", opmode::dir, 2,  3,  3},
    {"ldd",   opmode::dir, 2,  0,  4}, {"std",  opmode::dir, 2,  0,  4},
    {"ldx",   opmode::dir, 2,  4,  4}, {"stx",  opmode::dir, 2,  5,  4},
    // opcode e0
    {"subb",  opmode::idx, 2,  5,  4}, {"cmpb", opmode::idx, 2,  5,  4},
    {"sbcb",  opmode::idx, 2,  5,  4}, {"addd", opmode::idx, 2,  0,  6},
    {"andb",  opmode::idx, 2,  5,  4}, {"bitb", opmode::idx, 2,  5,  4},
    {"ldab",  opmode::idx, 2,  5,  4}, {"stab", opmode::idx, 2,  6,  4},
    {"eorb",  opmode::idx, 2,  5,  4}, {"adcb", opmode::idx, 2,  5,  4},
    {"orab",  opmode::idx, 2,  5,  4}, {"addb", opmode::idx, 2,  5,  4},
    {"ldd",   opmode::idx, 2,  0,  5}, {"std",  opmode::idx, 2,  0,  5},
    {"ldx",   opmode::idx, 2,  6,  5}, {"stx",  opmode::idx, 2,  7,  5},
    // opcode f0
    {"subb",  opmode::ext, 3,  4,  4}, {"cmpb", opmode::ext, 3,  4,  4},
    {"sbcb",  opmode::ext, 3,  4,  4}, {"addd", opmode::ext, 3,  0,  6},
    {"andb",  opmode::ext, 3,  4,  4}, {"bitb", opmode::ext, 3,  4,  4},
    {"ldab",  opmode::ext, 3,  4,  4}, {"stab", opmode::ext, 3,  5,  4},
    {"eorb",  opmode::ext, 3,  4,  4}, {"adcb", opmode::ext, 3,  4,  4},
    {"orab",  opmode::ext, 3,  4,  4}, {"addb", opmode::ext, 3,  4,  4},
    {"ldd",   opmode::ext, 3,  0,  5}, {"std",  opmode::ext, 3,  0,  5},
    {"ldx",   opmode::ext, 3,  5,  5}, {"stx",  opmode::ext, 3,  6,  5},
    // clang-format on
};
// An opcode byte is used as the index without a range check, so there must be a row for each of
// its 256 values. A row left out would also move every later opcode down by one. Only the number
// of rows is checked here: that each stands at its own opcode rests on their order, sixteen under
// each heading, two to a line, so $8d is the second entry of the seventh line under "opcode 80".
static_assert(std::size(instructionTable) == 256);

/// The bytes an instruction of this mode occupies.
constexpr std::uint8_t modeLength(AddressMode mode) {
  // There is no default case, so that a compiler which warns about unhandled enumerators can point
  // here when a mode is added.
  switch (mode) {
  case AddressMode::Undefined:
  // Undefined counts as one byte, the opcode itself, to match the undefined rows of the table.
  case AddressMode::Inherent:
    return 1;
  // The opcode and one operand byte, whether that byte is data, an address, an offset or a
  // displacement.
  case AddressMode::Immediate:
  case AddressMode::Direct:
  case AddressMode::Indexed:
  case AddressMode::Relative:
    return 2;
  // The opcode and a 16-bit operand.
  case AddressMode::ImmediateWord:
  case AddressMode::Extended:
    return 3;
  }
  // Reached only by a value that no case names. No instruction has length 0, so a row with such a
  // mode and a real length fails rowIsConsistent.
  return 0;
}

/// A row is consistent: its length is its mode's, a named row is defined on some processor
/// and an unnamed one on none.
constexpr bool rowIsConsistent(const InstructionInfo& row) {
  // Defined on at least one processor; a 6801 addition such as abx, with counts 0 and 3, passes by
  // the second half.
  bool defined = row.cycles6800 != 0 || row.cycles6801 != 0;
  // The cycle counts, the mnemonic and the mode must all tell the same story. A row with a name
  // but no cycles fails, and so does one with cycles but the mode Undefined. Because of this, code
  // that has found a non-zero count may use the mnemonic without testing it for nullptr.
  return row.length == modeLength(row.mode) && defined == (row.mnemonic != nullptr) &&
         defined == (row.mode != AddressMode::Undefined);
}
// Evaluated while compiling, which needs the constexpr algorithms of C++20. When a row is edited,
// its mode, length, name and counts have to change together for this to hold.
static_assert(std::all_of(std::begin(instructionTable), std::end(instructionTable),
                          rowIsConsistent));

// The 6800 has 197 opcodes; the 6801 keeps them all and adds 23.
static_assert(std::count_if(std::begin(instructionTable), std::end(instructionTable),
                            [](const InstructionInfo& row) { return row.cycles6800 != 0; }) == 197);
// 197 + 23 = 220. A count changed to or from 0 by mistake shows up here or in the assertion above,
// but a wrong non-zero count does not: those have to be compared with the datasheet.
static_assert(std::count_if(std::begin(instructionTable), std::end(instructionTable),
                            [](const InstructionInfo& row) { return row.cycles6801 != 0; }) == 220);
// The two totals alone don't prove that the 6801 keeps every 6800 opcode, since dropping one and
// adding 24 would also give 220. This looks at each row.
static_assert(std::all_of(std::begin(instructionTable), std::end(instructionTable),
                          [](const InstructionInfo& row) {
                            // Reads as "defined on the 6800 implies defined on the 6801": a row
                            // with 4 and 0 fails, while 0 and 3 (a 6801 addition) and 0 and 0
                            // (undefined on both) pass.
                            return row.cycles6800 == 0 || row.cycles6801 != 0;
                          }));

/// The cycle counts of one processor by opcode, 0 for an undefined opcode.
constexpr std::array<std::uint8_t, 256> cycleColumn(bool is6801) {
  // The braces set the array to 0; before C++20 a constexpr function may not leave a local
  // variable uninitialized.
  std::array<std::uint8_t, 256> cycles{};
  // The index is wider than a byte on purpose of the end test: a std::uint8_t would wrap from 255
  // to 0 and never reach 256.
  for (std::size_t opcode = 0; opcode < cycles.size(); ++opcode)
    cycles[opcode] =
        is6801 ? instructionTable[opcode].cycles6801 : instructionTable[opcode].cycles6800;
  // Returned by value, so a caller can keep it as a constexpr table. For mul, entry $3d is 10 with
  // is6801 true and 0 with it false.
  return cycles;
}

} // namespace zelk
