/*
 * Compares the disassembler's whole output with the expected source for one hand-built ROM, in
 * both layouts. The helper builds the image and runs the disassembly, and the tests differ only in
 * the layout flag they pass. Since the full text is compared, a change to a column, a label or the
 * order of the equates shows up here.
 */
#include "dis/disassembler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace zelk {
namespace {

// A small 6801 ROM: a direct load, an extended store below $100, the direct jsr, a branch
// over a loop, data no path reaches, and the reset vector.
std::string disassembled(bool motorola) {
  // Branch offsets count from the next instruction: 27 02 at $e00a reaches $e00c + 2 = $e00e, and
  // 20 fe at $e00c goes back from $e00e to itself. So only the beq leads to the rts.
  const std::map<std::uint16_t, std::uint8_t> rom = {
      {0xe000, 0x8e}, {0xe001, 0x00}, {0xe002, 0xff}, {0xe003, 0x96}, {0xe004, 0x40},
      {0xe005, 0xb7}, {0xe006, 0x00}, {0xe007, 0x41}, {0xe008, 0x9d}, {0xe009, 0x10},
      {0xe00a, 0x27}, {0xe00b, 0x02}, {0xe00c, 0x20}, {0xe00d, 0xfe}, {0xe00e, 0x39},
      {0xe00f, 0x41}, {0xe010, 0x42}, {0xfffe, 0xe0}, {0xffff, 0x00},
  };
  auto bytes = std::make_unique<std::uint8_t[]>(0x10000);
  // make_unique zeroes the array, so addresses outside the map count as not loaded.
  auto loaded = std::make_unique<std::uint8_t[]>(0x10000);
  for (const auto& [address, value] : rom) {
    bytes[address] = value;
    loaded[address] = 1;
  }
  DisassemblerSettings settings;
  settings.cpu = Processor::M6801;
  settings.cpuName = "6801";
  settings.motorola = motorola;
  settings.imageName = "rom.s19";
  return disassembleImage({bytes.get(), loaded.get()}, settings, {}, {});
}

TEST(Disassembler, TheDefaultLayout) {
  // L0010 has an equate though the call is written as bytes, because following the code requests a
  // name for each direct operand.
  EXPECT_EQ("; Disassembled by zelk-dis from rom.s19 for the 6801.\n"
            "; Assemble with: zelk --cpu=6801\n"
            "                noopt\n"
            "L0010           equ     $0010\n"
            "L0040           equ     $0040\n"
            "L0041           equ     $0041\n"
            "                org     $e000\n"
            "Le000           lds     #$00ff\n"
            "                ldaa    <L0040\n"
            "                staa    L0041\n"
            "                fcb     $9d,$10      ; jsr $10\n"
            "                beq     Le00e\n"
            "Le00c           bra     Le00c\n"
            "Le00e           rts\n"
            "                fcb     $41,$42\n"
            "                org     $fffe\n"
            "                fdb     Le000\n",
            disassembled(false));
}

TEST(Disassembler, TheClassicLayout) {
  // The > marks the store to $0041 as extended; $00ff stays a number because the image has no byte
  // there.
  EXPECT_EQ("* Disassembled by zelk-dis from rom.s19 for the 6801.\n"
            "* Assemble with: zelk --motorola\n"
            "                cpu     6801\n"
            "L0010           equ     $0010\n"
            "L0040           equ     $0040\n"
            "L0041           equ     $0041\n"
            "                org     $e000\n"
            "Le000           lds     #$00ff\n"
            "                ldaa    <L0040\n"
            "                staa    >L0041\n"
            "                jsr     <L0010\n"
            "                beq     Le00e\n"
            "Le00c           bra     Le00c\n"
            "Le00e           rts\n"
            "                fcb     $41,$42\n"
            "                org     $fffe\n"
            "                fdb     Le000\n",
            disassembled(true));
}

} // namespace
} // namespace zelk
