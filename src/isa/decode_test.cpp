/*
 * Checks decoding from both ends: the text and length that disassemble gives for a table of byte
 * sequences, and the separate fields that decodeInstruction fills for one instruction with a mask.
 * The table repeats some opcodes on two processors, since the same byte can be an instruction on
 * one and data on the other: $3a is abx on the 6801 but fcb on the 6800.
 */
#include "isa/decode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zelk {
namespace {

TEST(Decode, EveryModeAsSourceText) {
  struct Case {
    Processor processor;
    // Room for the longest instruction; shorter ones are padded with zeros that the decoder does
    // not read.
    std::uint8_t bytes[3];
    std::uint16_t address;
    const char* text;
    int length;
  };
  const Case cases[] = {
      {Processor::M6800, {0x01, 0, 0}, 0x1000, "nop", 1},
      {Processor::M6800, {0x86, 0x10, 0}, 0x1000, "ldaa #$10", 2},
      {Processor::M6800, {0xce, 0x12, 0x34}, 0x1000, "ldx #$1234", 3},
      {Processor::M6800, {0x96, 0x40, 0}, 0x1000, "ldaa $40", 2},
      {Processor::M6800, {0xa7, 0x05, 0}, 0x1000, "staa $05,x", 2},
      {Processor::M6800, {0x7e, 0xe0, 0x21}, 0x1000, "jmp $e021", 3},
      // A branch shows its target: forward, backward and across the top of memory.
      {Processor::M6800, {0x27, 0x10, 0}, 0x1000, "beq $1012", 2},
      {Processor::M6800, {0x20, 0xfe, 0}, 0x1000, "bra $1000", 2},
      {Processor::M6800, {0x26, 0x7f, 0}, 0xffc0, "bne $0041", 2},
      {Processor::HD6301, {0x71, 0x0f, 0x40}, 0x1000, "aim #$0f,$40", 3},
      {Processor::HD6301, {0x6b, 0x80, 0x03}, 0x1000, "tim #$80,$03,x", 3},
      {Processor::HD6301, {0x18, 0, 0}, 0x1000, "xgdx", 1},
      // An opcode the processor lacks is a byte of data.
      {Processor::M6800, {0x3a, 0, 0}, 0x1000, "fcb $3a", 1},
      {Processor::M6801, {0x3a, 0, 0}, 0x1000, "abx", 1},
      {Processor::M6801, {0x71, 0x0f, 0x40}, 0x1000, "fcb $71", 1},
      {Processor::HD6301, {0x00, 0, 0}, 0x1000, "fcb $00", 1},
  };
  for (const Case& c : cases) {
    // Names the failing row by its expected text.
    SCOPED_TRACE(c.text);
    const Disassembly d = disassemble(c.processor, c.bytes, c.address);
    EXPECT_EQ(c.text, d.text);
    EXPECT_EQ(c.length, d.length);
  }
}

TEST(Decode, FieldsOfABitInstruction) {
  // Mask and offset differ, so reading them in the wrong order would fail.
  const std::uint8_t bytes[] = {0x65, 0xaa, 0x07};
  const DecodedInstruction d = decodeInstruction(Processor::HD6301, bytes, 0);
  // Ends the test on a null form, which the next checks would dereference.
  ASSERT_NE(nullptr, d.form);
  EXPECT_STREQ("eim", d.form->mnemonic);
  EXPECT_EQ(AddressMode::BitIndexed, d.form->mode);
  EXPECT_EQ(0xaa, d.mask);
  EXPECT_EQ(0x07, d.operand);
  EXPECT_EQ(3, d.length);
}

} // namespace
} // namespace zelk
