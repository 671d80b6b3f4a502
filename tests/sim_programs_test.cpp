// Small programs whose results are known from arithmetic, assembled by zelk and run by
// zelk-sim in-process: their results and their exact cycle counts, which the comments add up
// from each instruction's cycles (6800, and 6801 in brackets where they differ). Each ends in a
// wai with the interrupt mask set, which nothing can wake.

#include "sim_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

using test::SimRun;
using test::simulate;

// The source with each placeholder replaced by its value.
std::string withValues(std::string source,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values)
    source.replace(source.find(name), name.size(), value);
  return source;
}

// What the JSON report says about the stop, the cycles and one dumped range.
std::string summary(const SimRun& run) {
  auto field = [&](const std::string& name) {
    std::size_t at = run.out.find("\"" + name + "\": ");
    if (at == std::string::npos)
      return std::string("?");
    at += name.size() + 4;
    return run.out.substr(at, run.out.find_first_of(",}", at) - at);
  };
  return "reason " + field("reason") + ", cycles " + field("cycles") + ", bytes " + field("bytes") +
         ", c " + field("c");
}

const char* const multiplySource = R"(; prod = mcand * mplier, 16 by 16 bits, by shifts and adds
        org     $80
mcand   fdb     MCAND
mplier  fdb     MPLIER
prod    fdb     0,0
        org     $1000
start   lds     #$00ff          ; 3
        ldab    #16             ; 2
loop    asl     prod+3          ; 6  the product one bit to the left
        rol     prod+2          ; 6
        rol     prod+1          ; 6
        rol     prod            ; 6
        asl     mplier+1        ; 6  the multiplier's next bit into C
        rol     mplier          ; 6
        bcc     next            ; 4
        ldaa    prod+3          ; 3  a one: add the multiplicand
        adda    mcand+1         ; 3
        staa    prod+3          ; 4
        ldaa    prod+2          ; 3
        adca    mcand           ; 3
        staa    prod+2          ; 4
        ldaa    prod+1          ; 3
        adca    #0              ; 2
        staa    prod+1          ; 4
        ldaa    prod            ; 3
        adca    #0              ; 2
        staa    prod            ; 4
next    decb                    ; 2
        bne     loop            ; 4
        wai                     ; 9
        org     $fffe
        fdb     start
)";

TEST(SimPrograms, MultiplyByShifts) {
  // 14 cycles around the loop, 46 for each of its 16 rounds, 38 more for each one bit of the
  // multiplier.
  struct Case {
    const char* mcand;
    const char* mplier;
    const char* expected;
  };
  const Case cases[] = {
      // 1234 * 5678 = 7006652; 5678 is $162e, seven one bits: 14 + 736 + 7 * 38
      {"1234", "5678", "reason \"wai\", cycles 1016, bytes \"006ae9bc\", c false"},
      // $ffff * $ffff = $fffe0001, sixteen one bits
      {"$ffff", "$ffff", "reason \"wai\", cycles 1358, bytes \"fffe0001\", c false"},
      {"$ffff", "0", "reason \"wai\", cycles 750, bytes \"00000000\", c false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mcand) + " * " + c.mplier);
    std::string source = withValues(multiplySource, {{"MCAND", c.mcand}, {"MPLIER", c.mplier}});
    SimRun run = simulate(source, {"--json", "--dump", "$84-$87"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(c.expected, summary(run));
  }
}

const char* const bcdSource = R"(; sum = x1 + x2, four BCD digits each, the carry out in C
        org     $80
x1      fdb     X1
x2      fdb     X2
sum     fdb     0
        org     $1000
start   lds     #$00ff          ; 3
        ldaa    x1+1            ; 3  the low two digits
        adda    x2+1            ; 3
        daa                     ; 2
        staa    sum+1           ; 4
        ldaa    x1              ; 3  the high two digits and the carry
        adca    x2              ; 3
        daa                     ; 2
        staa    sum             ; 4
        wai                     ; 9
        org     $fffe
        fdb     start
)";

TEST(SimPrograms, BcdAdditionWithDaa) {
  struct Case {
    const char* x1;
    const char* x2;
    const char* expected;
  };
  // Always 36 cycles.
  const Case cases[] = {
      {"$1234", "$5678", "reason \"wai\", cycles 36, bytes \"6912\", c false"},
      {"$9999", "$0001", "reason \"wai\", cycles 36, bytes \"0000\", c true"},
      {"$0019", "$0028", "reason \"wai\", cycles 36, bytes \"0047\", c false"}, // a half carry
      {"$0909", "$0909", "reason \"wai\", cycles 36, bytes \"1818\", c false"},
      {"$5050", "$5050", "reason \"wai\", cycles 36, bytes \"0100\", c true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x1) + " + " + c.x2);
    SimRun run = simulate(withValues(bcdSource, {{"X1", c.x1}, {"X2", c.x2}}),
                          {"--json", "--dump", "$84-$85"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(c.expected, summary(run));
  }
}

const char* const crcSource =
    R"(; crc = the CRC-16 of "123456789", polynomial $1021, start value $ffff
        org     $80
digits  fcc     "123456789"
digitsend
ptr     rmb     2
crc     rmb     2
        org     $1000
start   lds     #$00ff          ; 3
        ldaa    #$ff            ; 2    the CRC in A (high) and B
        ldab    #$ff            ; 2
        ldx     #digits         ; 3
        stx     ptr             ; 5 (4)
nextb   ldx     ptr             ; 4
        eora    0,x             ; 5 (4) the byte into the high half
        inx                     ; 4 (3)
        stx     ptr             ; 5 (4)
        ldx     #8              ; 3
nextbit aslb                    ; 2    shift; a one out adds the polynomial
        rola                    ; 2
        bcc     noxor           ; 4 (3)
        eora    #$10            ; 2
        eorb    #$21            ; 2
noxor   dex                     ; 4 (3)
        bne     nextbit         ; 4 (3)
        ldx     ptr             ; 4
        cpx     #digitsend      ; 3 (4)
        bne     nextb           ; 4 (3)
        staa    crc             ; 4 (3)
        stab    crc+1           ; 4 (3)
        wai                     ; 9
        org     $fffe
        fdb     start
)";

// The CRC of text, computed on the side by the rule the program follows.
struct Crc {
  unsigned crc = 0xffff;
  int additions = 0;    // steps that added the polynomial
  bool lastOut = false; // the bit the last step shifted out
};

Crc referenceCrc(const std::string& text) {
  Crc result;
  unsigned& crc = result.crc;
  for (char c : text) {
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      result.lastOut = (crc & 0x8000) != 0;
      crc = (crc << 1) & 0xffff;
      if (result.lastOut) {
        crc ^= 0x1021;
        ++result.additions;
      }
    }
  }
  return result;
}

TEST(SimPrograms, Crc16OnBothProcessors) {
  Crc reference = referenceCrc("123456789");
  ASSERT_EQ(0x29b1u, reference.crc); // the published check value of this CRC
  int additions = reference.additions;
  // 6800: 15 before the loop, 160 a byte (21 + 8 * 16 + 11), 17 after, 4 an addition.
  // 6801: 14 before, 133 a byte (18 + 8 * 13 + 11), 15 after, 4 an addition.
  std::string cycles6800 = std::to_string(15 + 9 * 160 + 17 + 4 * additions);
  std::string cycles6801 = std::to_string(14 + 9 * 133 + 15 + 4 * additions);
  // The 6800's cpx leaves C as the last shift left it; the 6801's sets it (equal: clear).
  std::string carry6800 = reference.lastOut ? "true" : "false";
  SimRun run = simulate(crcSource, {"--json", "--dump", "$8b-$8c"});
  EXPECT_EQ("reason \"wai\", cycles " + cycles6800 + ", bytes \"29b1\", c " + carry6800,
            summary(run));
  EXPECT_THAT(run.out, HasSubstr("\"cpu\": \"6800\""));
  // The debug file of zelk -x names the 6801.
  run = simulate(crcSource, {"--json", "--dump", "$8b-$8c", "--dbg", "prog.dbg"}, {"-x"});
  EXPECT_EQ("reason \"wai\", cycles " + cycles6801 + ", bytes \"29b1\", c false", summary(run));
  EXPECT_THAT(run.out, HasSubstr("\"cpu\": \"6801\""));
  // --cpu outranks the debug file, with a warning.
  run = simulate(crcSource, {"--json", "--dbg", "prog.dbg", "--cpu", "6802"}, {"-x"});
  EXPECT_THAT(run.out, HasSubstr("\"cycles\": " + cycles6800 + ","));
  EXPECT_EQ("zelk-sim: the debug file prog.dbg is for the 6801; --cpu 6802 runs the program.\n",
            run.err);
}

const char* const sortSource =
    R"(; sorts eight bytes into ascending unsigned order, seven full bubble passes
        org     $80
items   fcb     LIST
passes  rmb     1
temp    rmb     1
        org     $1000
start   lds     #$00ff          ; 3
        ldab    #7              ; 2
        stab    passes          ; 4
pass    ldx     #items          ; 3
        ldab    #7              ; 2
pair    ldaa    0,x             ; 5
        cmpa    1,x             ; 5
        bls     keep            ; 4
        staa    temp            ; 4   swap the two
        ldaa    1,x             ; 5
        staa    0,x             ; 6
        ldaa    temp            ; 3
        staa    1,x             ; 6
keep    inx                     ; 4
        decb                    ; 2
        bne     pair            ; 4
        dec     passes          ; 6
        bne     pass            ; 4
        wai                     ; 9
        org     $fffe
        fdb     start
)";

TEST(SimPrograms, BubbleSort) {
  // 18 cycles outside the passes, 183 a pass (5 + 7 * 24 + 10), 24 a swap; a bubble sort swaps
  // once for every pair out of order. C stays as the last compare left it: the last two
  // bytes, in order and different, borrow.
  struct Case {
    const char* list;
    const char* expected;
  };
  const Case cases[] = {
      // 14 pairs out of order: 5>3,1,2,4; 3>1,2; 8>1,2,7,4; 9>2,7,4; 7>4
      {"5,3,8,1,9,2,7,4", "reason \"wai\", cycles 1635, bytes \"0102030405070809\", c true"},
      // 16: 255 > seven, 128 > four, 127 > three, 254 > two; unsigned compares
      {"255,0,128,127,1,254,2,3",
       "reason \"wai\", cycles 1683, bytes \"000102037f80feff\", c true"},
      {"1,2,3,4,5,6,7,8", "reason \"wai\", cycles 1299, bytes \"0102030405060708\", c true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    SimRun run = simulate(withValues(sortSource, {{"LIST", c.list}}),
                          {"--json", "--dump", "items-$87", "--dbg", "prog.dbg"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(c.expected, summary(run));
  }
}

TEST(SimPrograms, ProfileByLineAndLabel) {
  const char* source = "        org     $1000\n"
                       "start   lds     #$00ff\n" // 3
                       "        ldab    #3\n"     // 2
                       "again   bsr     twice\n"  // 8, three times
                       "        decb\n"           // 2
                       "        bne     again\n"  // 4
                       "        wai\n"            // 9, once
                       "twice   nop\n"            // 2, three times
                       "        nop\n"            // 2
                       "        rts\n"            // 5
                       "        org     $fffe\n"
                       "        fdb     start\n";
  // 83 cycles and 21 instructions in all; each share is of them.
  SimRun run = simulate(source, {"--dbg", "prog.dbg", "--profile"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_THAT(run.out, HasSubstr("\n83 cycles, 21 instructions\n"
                                 "\n"
                                 "cycles by line:\n"
                                 "      cycles       %  instructions  line\n"
                                 "          24   28.9%             3  prog.zlk:4\n"
                                 "          15   18.1%             3  prog.zlk:10\n"
                                 "          12   14.5%             3  prog.zlk:6\n"
                                 "           9   10.8%             1  prog.zlk:7\n"
                                 "           6    7.2%             3  prog.zlk:5\n"
                                 "           6    7.2%             3  prog.zlk:8\n"
                                 "           6    7.2%             3  prog.zlk:9\n"
                                 "           3    3.6%             1  prog.zlk:2\n"
                                 "           2    2.4%             1  prog.zlk:3\n"
                                 "\n"
                                 "cycles by label:\n"
                                 "      cycles       %  instructions  label\n"
                                 "          51   61.4%            10  again\n"
                                 "          27   32.5%             9  twice\n"
                                 "           5    6.0%             2  start\n"));
  run = simulate(source, {"--dbg", "prog.dbg", "--profile", "--json"});
  EXPECT_THAT(run.out, HasSubstr("      {\"file\": \"prog.zlk\", \"line\": 4, \"cycles\": 24, "
                                 "\"instructions\": 3},\n"));
  EXPECT_THAT(run.out, HasSubstr("      {\"label\": \"again\", \"address\": 4101, \"cycles\": 51, "
                                 "\"instructions\": 10},\n"));
}

// With the debug file, an address on the command line may be a label, and the trace names
// each instruction's source line.
TEST(SimPrograms, LabelsAndSourceLinesFromTheDebugFile) {
  const char* source = "        org     $1000\n"
                       "start   ldaa    #1\n"
                       "        inca\n"
                       "done    bra     done\n"
                       "        org     $fffe\n"
                       "        fdb     start\n";
  SimRun run = simulate(source, {"--dbg", "prog.dbg", "--until", "done", "--trace"});
  EXPECT_EQ(0, run.exitCode);
  // The trace goes to standard error, so that it never mixes with what the program sends.
  EXPECT_EQ("1000  86 01     ldaa #$01         a=01 b=00 x=0000 sp=0000 cc=d0 -I----   2"
            "            2  prog.zlk:2\n"
            "1002  4c        inca              a=02 b=00 x=0000 sp=0000 cc=d0 -I----   2"
            "            4  prog.zlk:3\n",
            run.err);
  EXPECT_EQ("stop: $1003 reached (--until)\n"
            "pc=1003 a=02 b=00 x=0000 sp=0000 cc=d0 -I----\n"
            "4 cycles, 2 instructions\n",
            run.out);
}

} // namespace
} // namespace zelk
