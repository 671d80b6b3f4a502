#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk {

/// The processors of the family, each a set of features; every view of the instruction set
/// (the assembler's encoders and listing, the simulator, the disassembler) asks by processor.
enum class Processor : std::uint8_t {
  M6800,  ///< 6800 and 6802
  M6801,  ///< 6801 and 6803: the 6800's instructions, more, and other timings
  HD6301, ///< HD6301 and HD6303: the 6801's instructions, more, and other timings again
};

/// How many processors the instruction set describes: the columns of the cycle counts.
inline constexpr std::size_t processorCount = 3;

/// The features an instruction form belongs to, as bits of a feature set.
namespace feature {
inline constexpr std::uint8_t m6800 = 1;  ///< the 6800's instructions
inline constexpr std::uint8_t m6801 = 2;  ///< what the 6801 adds
inline constexpr std::uint8_t hd6301 = 4; ///< what the HD6301 adds
} // namespace feature

/// The feature sets of the processors, by Processor.
inline constexpr std::uint8_t processorFeatures[processorCount] = {
    feature::m6800,
    feature::m6800 | feature::m6801,
    feature::m6800 | feature::m6801 | feature::hd6301,
};

/// The feature set of a processor.
constexpr std::uint8_t featuresOf(Processor processor) {
  return processorFeatures[static_cast<std::size_t>(processor)];
}

/// A processor as the command line and the sources name it.
struct NamedProcessor {
  std::string_view name; ///< "6800", "6301", ...
  Processor processor;
};

/// Every processor name; a chip with another name but the same instructions and timings is a
/// row here, a new instruction set a feature and a column of cycles.
inline constexpr NamedProcessor namedProcessors[] = {
    {"6800", Processor::M6800}, {"6802", Processor::M6800},  {"6801", Processor::M6801},
    {"6803", Processor::M6801}, {"6301", Processor::HD6301}, {"6303", Processor::HD6301},
};

/// The processor of a name of namedProcessors, or nullptr.
constexpr const NamedProcessor* findProcessor(std::string_view name) {
  for (const NamedProcessor& named : namedProcessors)
    if (named.name == name)
      return &named;
  return nullptr;
}

/// How an instruction finds its operand, which also fixes its length.
enum class AddressMode : std::uint8_t {
  Undefined,     ///< no instruction has this opcode
  Inherent,      ///< the opcode alone
  Immediate,     ///< one byte of data
  ImmediateWord, ///< two bytes of data, high byte first
  Direct,        ///< an address below $100 in one byte
  Indexed,       ///< an unsigned offset from X in one byte
  Extended,      ///< an address in two bytes, high byte first
  Relative,      ///< a signed displacement from the next instruction
  BitDirect,     ///< a mask byte, then an address below $100 (HD6301 aim, oim, eim, tim)
  BitIndexed,    ///< a mask byte, then an unsigned offset from X
};

/// How many address modes there are.
inline constexpr std::size_t addressModeCount = 10;

/// The bytes an instruction of this mode occupies.
constexpr std::uint8_t modeLength(AddressMode mode) {
  switch (mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    return 1;
  case AddressMode::Immediate:
  case AddressMode::Direct:
  case AddressMode::Indexed:
  case AddressMode::Relative:
    return 2;
  case AddressMode::ImmediateWord:
  case AddressMode::Extended:
  case AddressMode::BitDirect:
  case AddressMode::BitIndexed:
    return 3;
  }
  return 0;
}

/// One instruction form: a mnemonic in one address mode.
struct InstructionForm {
  const char* mnemonic; ///< nullptr for an opcode no processor defines
  AddressMode mode;
  std::uint8_t opcode;
  std::uint8_t feature;                            ///< the feature that brings the form
  std::array<std::uint8_t, processorCount> cycles; ///< E cycles by Processor; 0 where absent

  /// The bytes of the instruction, the opcode included.
  constexpr std::uint8_t length() const { return modeLength(mode); }
  /// Whether the processor has the form.
  constexpr bool on(Processor processor) const { return (featuresOf(processor) & feature) != 0; }
};

namespace formcolumns {
constexpr AddressMode inh = AddressMode::Inherent;
constexpr AddressMode imm = AddressMode::Immediate;
constexpr AddressMode imw = AddressMode::ImmediateWord;
constexpr AddressMode dir = AddressMode::Direct;
constexpr AddressMode idx = AddressMode::Indexed;
constexpr AddressMode ext = AddressMode::Extended;
constexpr AddressMode rel = AddressMode::Relative;
constexpr AddressMode bdr = AddressMode::BitDirect;
constexpr AddressMode bix = AddressMode::BitIndexed;
constexpr std::uint8_t m6800 = feature::m6800;
constexpr std::uint8_t m6801 = feature::m6801;
constexpr std::uint8_t hd6301 = feature::hd6301;

/// Every instruction form of the family, in opcode order: mnemonic, mode, opcode, the feature
/// that brings it, and its E cycles on the 6800, the 6801 and the HD6301 (0 where the processor
/// lacks it). A branch takes its time whether or not it is taken.
inline constexpr InstructionForm instructionForms[] = {
    // clang-format off
    {"nop",  inh, 0x01, m6800,  { 2,  2,  1}},
    {"lsrd", inh, 0x04, m6801,  { 0,  3,  1}},
    {"asld", inh, 0x05, m6801,  { 0,  3,  1}},
    {"tap",  inh, 0x06, m6800,  { 2,  2,  1}},
    {"tpa",  inh, 0x07, m6800,  { 2,  2,  1}},
    {"inx",  inh, 0x08, m6800,  { 4,  3,  1}},
    {"dex",  inh, 0x09, m6800,  { 4,  3,  1}},
    {"clv",  inh, 0x0a, m6800,  { 2,  2,  1}},
    {"sev",  inh, 0x0b, m6800,  { 2,  2,  1}},
    {"clc",  inh, 0x0c, m6800,  { 2,  2,  1}},
    {"sec",  inh, 0x0d, m6800,  { 2,  2,  1}},
    {"cli",  inh, 0x0e, m6800,  { 2,  2,  1}},
    {"sei",  inh, 0x0f, m6800,  { 2,  2,  1}},
    {"sba",  inh, 0x10, m6800,  { 2,  2,  1}},
    {"cba",  inh, 0x11, m6800,  { 2,  2,  1}},
    {"tab",  inh, 0x16, m6800,  { 2,  2,  1}},
    {"tba",  inh, 0x17, m6800,  { 2,  2,  1}},
    {"xgdx", inh, 0x18, hd6301, { 0,  0,  2}},
    {"daa",  inh, 0x19, m6800,  { 2,  2,  2}},
    {"slp",  inh, 0x1a, hd6301, { 0,  0,  4}},
    {"aba",  inh, 0x1b, m6800,  { 2,  2,  1}},
    {"bra",  rel, 0x20, m6800,  { 4,  3,  3}},
    {"brn",  rel, 0x21, m6801,  { 0,  3,  3}},
    {"bhi",  rel, 0x22, m6800,  { 4,  3,  3}},
    {"bls",  rel, 0x23, m6800,  { 4,  3,  3}},
    {"bcc",  rel, 0x24, m6800,  { 4,  3,  3}},
    {"bcs",  rel, 0x25, m6800,  { 4,  3,  3}},
    {"bne",  rel, 0x26, m6800,  { 4,  3,  3}},
    {"beq",  rel, 0x27, m6800,  { 4,  3,  3}},
    {"bvc",  rel, 0x28, m6800,  { 4,  3,  3}},
    {"bvs",  rel, 0x29, m6800,  { 4,  3,  3}},
    {"bpl",  rel, 0x2a, m6800,  { 4,  3,  3}},
    {"bmi",  rel, 0x2b, m6800,  { 4,  3,  3}},
    {"bge",  rel, 0x2c, m6800,  { 4,  3,  3}},
    {"blt",  rel, 0x2d, m6800,  { 4,  3,  3}},
    {"bgt",  rel, 0x2e, m6800,  { 4,  3,  3}},
    {"ble",  rel, 0x2f, m6800,  { 4,  3,  3}},
    {"tsx",  inh, 0x30, m6800,  { 4,  3,  1}},
    {"ins",  inh, 0x31, m6800,  { 4,  3,  1}},
    {"pula", inh, 0x32, m6800,  { 4,  4,  3}},
    {"pulb", inh, 0x33, m6800,  { 4,  4,  3}},
    {"des",  inh, 0x34, m6800,  { 4,  3,  1}},
    {"txs",  inh, 0x35, m6800,  { 4,  3,  1}},
    {"psha", inh, 0x36, m6800,  { 4,  3,  4}},
    {"pshb", inh, 0x37, m6800,  { 4,  3,  4}},
    {"pulx", inh, 0x38, m6801,  { 0,  5,  4}},
    {"rts",  inh, 0x39, m6800,  { 5,  5,  5}},
    {"abx",  inh, 0x3a, m6801,  { 0,  3,  1}},
    {"rti",  inh, 0x3b, m6800,  {10, 10, 10}},
    {"pshx", inh, 0x3c, m6801,  { 0,  4,  5}},
    {"mul",  inh, 0x3d, m6801,  { 0, 10,  7}},
    {"wai",  inh, 0x3e, m6800,  { 9,  9,  9}},
    {"swi",  inh, 0x3f, m6800,  {12, 12, 12}},
    {"nega", inh, 0x40, m6800,  { 2,  2,  1}},
    {"coma", inh, 0x43, m6800,  { 2,  2,  1}},
    {"lsra", inh, 0x44, m6800,  { 2,  2,  1}},
    {"rora", inh, 0x46, m6800,  { 2,  2,  1}},
    {"asra", inh, 0x47, m6800,  { 2,  2,  1}},
    {"asla", inh, 0x48, m6800,  { 2,  2,  1}},
    {"rola", inh, 0x49, m6800,  { 2,  2,  1}},
    {"deca", inh, 0x4a, m6800,  { 2,  2,  1}},
    {"inca", inh, 0x4c, m6800,  { 2,  2,  1}},
    {"tsta", inh, 0x4d, m6800,  { 2,  2,  1}},
    {"clra", inh, 0x4f, m6800,  { 2,  2,  1}},
    {"negb", inh, 0x50, m6800,  { 2,  2,  1}},
    {"comb", inh, 0x53, m6800,  { 2,  2,  1}},
    {"lsrb", inh, 0x54, m6800,  { 2,  2,  1}},
    {"rorb", inh, 0x56, m6800,  { 2,  2,  1}},
    {"asrb", inh, 0x57, m6800,  { 2,  2,  1}},
    {"aslb", inh, 0x58, m6800,  { 2,  2,  1}},
    {"rolb", inh, 0x59, m6800,  { 2,  2,  1}},
    {"decb", inh, 0x5a, m6800,  { 2,  2,  1}},
    {"incb", inh, 0x5c, m6800,  { 2,  2,  1}},
    {"tstb", inh, 0x5d, m6800,  { 2,  2,  1}},
    {"clrb", inh, 0x5f, m6800,  { 2,  2,  1}},
    {"neg",  idx, 0x60, m6800,  { 7,  6,  6}},
    {"aim",  bix, 0x61, hd6301, { 0,  0,  7}},
    {"oim",  bix, 0x62, hd6301, { 0,  0,  7}},
    {"com",  idx, 0x63, m6800,  { 7,  6,  6}},
    {"lsr",  idx, 0x64, m6800,  { 7,  6,  6}},
    {"eim",  bix, 0x65, hd6301, { 0,  0,  7}},
    {"ror",  idx, 0x66, m6800,  { 7,  6,  6}},
    {"asr",  idx, 0x67, m6800,  { 7,  6,  6}},
    {"asl",  idx, 0x68, m6800,  { 7,  6,  6}},
    {"rol",  idx, 0x69, m6800,  { 7,  6,  6}},
    {"dec",  idx, 0x6a, m6800,  { 7,  6,  6}},
    {"tim",  bix, 0x6b, hd6301, { 0,  0,  5}},
    {"inc",  idx, 0x6c, m6800,  { 7,  6,  6}},
    {"tst",  idx, 0x6d, m6800,  { 7,  6,  4}},
    {"jmp",  idx, 0x6e, m6800,  { 4,  3,  3}},
    {"clr",  idx, 0x6f, m6800,  { 7,  6,  5}},
    {"neg",  ext, 0x70, m6800,  { 6,  6,  6}},
    {"aim",  bdr, 0x71, hd6301, { 0,  0,  6}},
    {"oim",  bdr, 0x72, hd6301, { 0,  0,  6}},
    {"com",  ext, 0x73, m6800,  { 6,  6,  6}},
    {"lsr",  ext, 0x74, m6800,  { 6,  6,  6}},
    {"eim",  bdr, 0x75, hd6301, { 0,  0,  6}},
    {"ror",  ext, 0x76, m6800,  { 6,  6,  6}},
    {"asr",  ext, 0x77, m6800,  { 6,  6,  6}},
    {"asl",  ext, 0x78, m6800,  { 6,  6,  6}},
    {"rol",  ext, 0x79, m6800,  { 6,  6,  6}},
    {"dec",  ext, 0x7a, m6800,  { 6,  6,  6}},
    {"tim",  bdr, 0x7b, hd6301, { 0,  0,  4}},
    {"inc",  ext, 0x7c, m6800,  { 6,  6,  6}},
    {"tst",  ext, 0x7d, m6800,  { 6,  6,  4}},
    {"jmp",  ext, 0x7e, m6800,  { 3,  3,  3}},
    {"clr",  ext, 0x7f, m6800,  { 6,  6,  5}},
    {"suba", imm, 0x80, m6800,  { 2,  2,  2}},
    {"cmpa", imm, 0x81, m6800,  { 2,  2,  2}},
    {"sbca", imm, 0x82, m6800,  { 2,  2,  2}},
    {"subd", imw, 0x83, m6801,  { 0,  4,  3}},
    {"anda", imm, 0x84, m6800,  { 2,  2,  2}},
    {"bita", imm, 0x85, m6800,  { 2,  2,  2}},
    {"ldaa", imm, 0x86, m6800,  { 2,  2,  2}},
    {"eora", imm, 0x88, m6800,  { 2,  2,  2}},
    {"adca", imm, 0x89, m6800,  { 2,  2,  2}},
    {"oraa", imm, 0x8a, m6800,  { 2,  2,  2}},
    {"adda", imm, 0x8b, m6800,  { 2,  2,  2}},
    {"cpx",  imw, 0x8c, m6800,  { 3,  4,  3}},
    {"bsr",  rel, 0x8d, m6800,  { 8,  6,  5}},
    {"lds",  imw, 0x8e, m6800,  { 3,  3,  3}},
    {"suba", dir, 0x90, m6800,  { 3,  3,  3}},
    {"cmpa", dir, 0x91, m6800,  { 3,  3,  3}},
    {"sbca", dir, 0x92, m6800,  { 3,  3,  3}},
    {"subd", dir, 0x93, m6801,  { 0,  5,  4}},
    {"anda", dir, 0x94, m6800,  { 3,  3,  3}},
    {"bita", dir, 0x95, m6800,  { 3,  3,  3}},
    {"ldaa", dir, 0x96, m6800,  { 3,  3,  3}},
    {"staa", dir, 0x97, m6800,  { 4,  3,  3}},
    {"eora", dir, 0x98, m6800,  { 3,  3,  3}},
    {"adca", dir, 0x99, m6800,  { 3,  3,  3}},
    {"oraa", dir, 0x9a, m6800,  { 3,  3,  3}},
    {"adda", dir, 0x9b, m6800,  { 3,  3,  3}},
    {"cpx",  dir, 0x9c, m6800,  { 4,  5,  4}},
    {"jsr",  dir, 0x9d, m6801,  { 0,  5,  5}},
    {"lds",  dir, 0x9e, m6800,  { 4,  4,  4}},
    {"sts",  dir, 0x9f, m6800,  { 5,  4,  4}},
    {"suba", idx, 0xa0, m6800,  { 5,  4,  4}},
    {"cmpa", idx, 0xa1, m6800,  { 5,  4,  4}},
    {"sbca", idx, 0xa2, m6800,  { 5,  4,  4}},
    {"subd", idx, 0xa3, m6801,  { 0,  6,  5}},
    {"anda", idx, 0xa4, m6800,  { 5,  4,  4}},
    {"bita", idx, 0xa5, m6800,  { 5,  4,  4}},
    {"ldaa", idx, 0xa6, m6800,  { 5,  4,  4}},
    {"staa", idx, 0xa7, m6800,  { 6,  4,  4}},
    {"eora", idx, 0xa8, m6800,  { 5,  4,  4}},
    {"adca", idx, 0xa9, m6800,  { 5,  4,  4}},
    {"oraa", idx, 0xaa, m6800,  { 5,  4,  4}},
    {"adda", idx, 0xab, m6800,  { 5,  4,  4}},
    {"cpx",  idx, 0xac, m6800,  { 6,  6,  5}},
    {"jsr",  idx, 0xad, m6800,  { 8,  6,  5}},
    {"lds",  idx, 0xae, m6800,  { 6,  5,  5}},
    {"sts",  idx, 0xaf, m6800,  { 7,  5,  5}},
    {"suba", ext, 0xb0, m6800,  { 4,  4,  4}},
    {"cmpa", ext, 0xb1, m6800,  { 4,  4,  4}},
    {"sbca", ext, 0xb2, m6800,  { 4,  4,  4}},
    {"subd", ext, 0xb3, m6801,  { 0,  6,  5}},
    {"anda", ext, 0xb4, m6800,  { 4,  4,  4}},
    {"bita", ext, 0xb5, m6800,  { 4,  4,  4}},
    {"ldaa", ext, 0xb6, m6800,  { 4,  4,  4}},
    {"staa", ext, 0xb7, m6800,  { 5,  4,  4}},
    {"eora", ext, 0xb8, m6800,  { 4,  4,  4}},
    {"adca", ext, 0xb9, m6800,  { 4,  4,  4}},
    {"oraa", ext, 0xba, m6800,  { 4,  4,  4}},
    {"adda", ext, 0xbb, m6800,  { 4,  4,  4}},
    {"cpx",  ext, 0xbc, m6800,  { 5,  6,  5}},
    {"jsr",  ext, 0xbd, m6800,  { 9,  6,  6}},
    {"lds",  ext, 0xbe, m6800,  { 5,  5,  5}},
    {"sts",  ext, 0xbf, m6800,  { 6,  5,  5}},
    {"subb", imm, 0xc0, m6800,  { 2,  2,  2}},
    {"cmpb", imm, 0xc1, m6800,  { 2,  2,  2}},
    {"sbcb", imm, 0xc2, m6800,  { 2,  2,  2}},
    {"addd", imw, 0xc3, m6801,  { 0,  4,  3}},
    {"andb", imm, 0xc4, m6800,  { 2,  2,  2}},
    {"bitb", imm, 0xc5, m6800,  { 2,  2,  2}},
    {"ldab", imm, 0xc6, m6800,  { 2,  2,  2}},
    {"eorb", imm, 0xc8, m6800,  { 2,  2,  2}},
    {"adcb", imm, 0xc9, m6800,  { 2,  2,  2}},
    {"orab", imm, 0xca, m6800,  { 2,  2,  2}},
    {"addb", imm, 0xcb, m6800,  { 2,  2,  2}},
    {"ldd",  imw, 0xcc, m6801,  { 0,  3,  3}},
    {"ldx",  imw, 0xce, m6800,  { 3,  3,  3}},
    {"subb", dir, 0xd0, m6800,  { 3,  3,  3}},
    {"cmpb", dir, 0xd1, m6800,  { 3,  3,  3}},
    {"sbcb", dir, 0xd2, m6800,  { 3,  3,  3}},
    {"addd", dir, 0xd3, m6801,  { 0,  5,  4}},
    {"andb", dir, 0xd4, m6800,  { 3,  3,  3}},
    {"bitb", dir, 0xd5, m6800,  { 3,  3,  3}},
    {"ldab", dir, 0xd6, m6800,  { 3,  3,  3}},
    {"stab", dir, 0xd7, m6800,  { 4,  3,  3}},
    {"eorb", dir, 0xd8, m6800,  { 3,  3,  3}},
    {"adcb", dir, 0xd9, m6800,  { 3,  3,  3}},
    {"orab", dir, 0xda, m6800,  { 3,  3,  3}},
    {"addb", dir, 0xdb, m6800,  { 3,  3,  3}},
    {"ldd",  dir, 0xdc, m6801,  { 0,  4,  4}},
    {"std",  dir, 0xdd, m6801,  { 0,  4,  4}},
    {"ldx",  dir, 0xde, m6800,  { 4,  4,  4}},
    {"stx",  dir, 0xdf, m6800,  { 5,  4,  4}},
    {"subb", idx, 0xe0, m6800,  { 5,  4,  4}},
    {"cmpb", idx, 0xe1, m6800,  { 5,  4,  4}},
    {"sbcb", idx, 0xe2, m6800,  { 5,  4,  4}},
    {"addd", idx, 0xe3, m6801,  { 0,  6,  5}},
    {"andb", idx, 0xe4, m6800,  { 5,  4,  4}},
    {"bitb", idx, 0xe5, m6800,  { 5,  4,  4}},
    {"ldab", idx, 0xe6, m6800,  { 5,  4,  4}},
    {"stab", idx, 0xe7, m6800,  { 6,  4,  4}},
    {"eorb", idx, 0xe8, m6800,  { 5,  4,  4}},
    {"adcb", idx, 0xe9, m6800,  { 5,  4,  4}},
    {"orab", idx, 0xea, m6800,  { 5,  4,  4}},
    {"addb", idx, 0xeb, m6800,  { 5,  4,  4}},
    {"ldd",  idx, 0xec, m6801,  { 0,  5,  5}},
    {"std",  idx, 0xed, m6801,  { 0,  5,  5}},
    {"ldx",  idx, 0xee, m6800,  { 6,  5,  5}},
    {"stx",  idx, 0xef, m6800,  { 7,  5,  5}},
    {"subb", ext, 0xf0, m6800,  { 4,  4,  4}},
    {"cmpb", ext, 0xf1, m6800,  { 4,  4,  4}},
    {"sbcb", ext, 0xf2, m6800,  { 4,  4,  4}},
    {"addd", ext, 0xf3, m6801,  { 0,  6,  5}},
    {"andb", ext, 0xf4, m6800,  { 4,  4,  4}},
    {"bitb", ext, 0xf5, m6800,  { 4,  4,  4}},
    {"ldab", ext, 0xf6, m6800,  { 4,  4,  4}},
    {"stab", ext, 0xf7, m6800,  { 5,  4,  4}},
    {"eorb", ext, 0xf8, m6800,  { 4,  4,  4}},
    {"adcb", ext, 0xf9, m6800,  { 4,  4,  4}},
    {"orab", ext, 0xfa, m6800,  { 4,  4,  4}},
    {"addb", ext, 0xfb, m6800,  { 4,  4,  4}},
    {"ldd",  ext, 0xfc, m6801,  { 0,  5,  5}},
    {"std",  ext, 0xfd, m6801,  { 0,  5,  5}},
    {"ldx",  ext, 0xfe, m6800,  { 5,  5,  5}},
    {"stx",  ext, 0xff, m6800,  { 6,  5,  5}},
    // clang-format on
};

} // namespace formcolumns

using formcolumns::instructionForms;

namespace detail {

// Each form: its length fits its mode, it is named, and its cycles are given exactly on the
// processors whose features include the form's.
constexpr bool formsAreConsistent() {
  int previous = -1;
  for (const InstructionForm& form : instructionForms) {
    if (form.opcode <= previous || form.mnemonic == nullptr || form.mode == AddressMode::Undefined)
      return false;
    previous = form.opcode;
    for (std::size_t p = 0; p < processorCount; ++p)
      if ((form.cycles[p] != 0) != form.on(static_cast<Processor>(p)))
        return false;
  }
  return true;
}
static_assert(formsAreConsistent());

constexpr std::size_t formCount(Processor processor) {
  std::size_t count = 0;
  for (const InstructionForm& form : instructionForms)
    count += form.on(processor) ? 1 : 0;
  return count;
}
// The 6800 has 197 opcodes; the 6801 keeps them all and adds 23, the HD6301 adds 10 more.
static_assert(formCount(Processor::M6800) == 197);
static_assert(formCount(Processor::M6801) == 220);
static_assert(formCount(Processor::HD6301) == 230);

constexpr std::array<InstructionForm, 256> makeOpcodeMap() {
  std::array<InstructionForm, 256> map{};
  for (std::size_t opcode = 0; opcode < map.size(); ++opcode)
    map[opcode] = {nullptr, AddressMode::Undefined, static_cast<std::uint8_t>(opcode), 0, {}};
  for (const InstructionForm& form : instructionForms)
    map[form.opcode] = form;
  return map;
}

} // namespace detail

/// The form of every opcode; an opcode no processor defines has no mnemonic and no feature.
inline constexpr std::array<InstructionForm, 256> opcodeMap = detail::makeOpcodeMap();

/// The cycles of every opcode on one processor, 0 for an opcode it does not define.
using CycleColumn = std::array<std::uint8_t, 256>;

namespace detail {
constexpr std::array<CycleColumn, processorCount> makeCycleColumns() {
  std::array<CycleColumn, processorCount> columns{};
  for (const InstructionForm& form : instructionForms)
    for (std::size_t p = 0; p < processorCount; ++p)
      columns[p][form.opcode] = form.cycles[p];
  return columns;
}
} // namespace detail

/// The cycle columns by Processor.
inline constexpr std::array<CycleColumn, processorCount> cycleColumns = detail::makeCycleColumns();

/// The E cycles of opcode on processor, 0 where the processor does not define it.
constexpr std::uint8_t cyclesOf(Processor processor, std::uint8_t opcode) {
  return cycleColumns[static_cast<std::size_t>(processor)][opcode];
}

/// Every form of one mnemonic, by address mode: the view an assembler's encoder reads.
struct MnemonicForms {
  const char* mnemonic = nullptr;
  std::uint8_t feature = 0; ///< the earliest feature of its forms (jsr is the 6800's, its
                            ///< direct form the 6801's)
  std::array<std::uint8_t, addressModeCount> opcodes{}; ///< by AddressMode; 0 where absent

  /// The opcode of the form in mode; 0 (no instruction's opcode) where the mnemonic lacks it.
  constexpr std::uint8_t opcode(AddressMode mode) const {
    return opcodes[static_cast<std::size_t>(mode)];
  }
  /// Whether the processor has the mnemonic.
  constexpr bool on(Processor processor) const { return (featuresOf(processor) & feature) != 0; }
};

namespace detail {

// Character by character, which keeps the compile-time loops below short.
constexpr bool sameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr std::size_t mnemonicCount() {
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::size(instructionForms); ++i) {
    bool first = true;
    for (std::size_t j = 0; j < i; ++j)
      first = first && !sameName(instructionForms[j].mnemonic, instructionForms[i].mnemonic);
    count += first ? 1 : 0;
  }
  return count;
}

using MnemonicTable = std::array<MnemonicForms, mnemonicCount()>;

// The mnemonics in the order of their first forms.
constexpr MnemonicTable makeMnemonicTable() {
  MnemonicTable table{};
  std::size_t used = 0;
  for (const InstructionForm& form : instructionForms) {
    std::size_t at = 0;
    while (at < used && !sameName(table[at].mnemonic, form.mnemonic))
      ++at;
    if (at == used) {
      table[used++] = {form.mnemonic, form.feature, {}};
    }
    // The features are bits in the order the processors came, so the lowest is the earliest.
    if (form.feature < table[at].feature)
      table[at].feature = form.feature;
    table[at].opcodes[static_cast<std::size_t>(form.mode)] = form.opcode;
  }
  return table;
}

} // namespace detail

/// Every mnemonic of the family with its forms.
inline constexpr detail::MnemonicTable mnemonicTable = detail::makeMnemonicTable();

/// The index in mnemonicTable of a mnemonic; a name that is none fails to compile where the
/// index is asked at compile time.
consteval std::uint16_t mnemonicIndex(std::string_view name) {
  for (std::size_t i = 0; i < mnemonicTable.size(); ++i)
    if (mnemonicTable[i].mnemonic == name)
      return static_cast<std::uint16_t>(i);
  throw "no such mnemonic";
}

/// The opcode of a mnemonic in one mode, known when the program is built.
consteval std::uint8_t opcodeOf(std::string_view name, AddressMode mode) {
  const std::uint8_t opcode = mnemonicTable[mnemonicIndex(name)].opcode(mode);
  if (opcode == 0)
    throw "the mnemonic has no such form";
  return opcode;
}

} // namespace zelk
