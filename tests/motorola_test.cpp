// Classic Motorola sources (--motorola) and jumps kept as written (--long-jumps): each way the
// classic layout reads a source, shown by the smallest source that tells the two readings apart,
// read by ZELK's own rules and by the classic ones.
#include "support.h"

#include "debuginfo/debug_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelk {
namespace {

using test::bytes;
using ::testing::HasSubstr;

// What a run gives: the object it writes, or the message it stops with.
struct Outcome {
  std::string object; ///< the binary object of a run without errors
  std::string error;  ///< else the end of a line on the console ("Invalid mnemonic.")
  int exitCode = 0;
};

Outcome object(std::string bytes) { return {std::move(bytes), "", 0}; }
Outcome object(std::initializer_list<int> values) { return object(bytes(values)); }
// An assembly error, reported as " : message."
Outcome refused(const char* message) { return {"", std::string(" : ") + message + ".\n", 3}; }

// Runs source as prog.zlk, with the shortcuts and by the reference path alike.
void expectOutcome(const Outcome& expected, const std::string& source,
                   std::vector<std::string> options, std::map<std::string, std::string> files) {
  files["prog.zlk"] = source;
  options.push_back("prog.zlk");
  for (Paths paths : {Paths::Shortcuts, Paths::Reference}) {
    SCOPED_TRACE(paths == Paths::Shortcuts ? "shortcuts" : "reference path");
    test::Result r = test::runInMemory(options, files, paths);
    EXPECT_EQ(expected.exitCode, r.exitCode) << r.console;
    if (expected.error.empty())
      EXPECT_EQ(expected.object, r.file("prog.bin"));
    else
      EXPECT_THAT(r.console, HasSubstr(expected.error));
  }
}

// A source, what ZELK's own rules make of it, and what they make of it with the option; files
// it includes.
struct Case {
  std::string source;
  Outcome zelk;
  Outcome withOption;
  std::map<std::string, std::string> files = {};
};

// Runs every case with the options common to both readings, then once more with option too.
void expectCases(const std::vector<Case>& cases, const std::string& option,
                 const std::vector<std::string>& common = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    {
      SCOPED_TRACE("ZELK's rules");
      expectOutcome(c.zelk, c.source, common, c.files);
    }
    SCOPED_TRACE(option);
    std::vector<std::string> options = common;
    options.push_back(option);
    expectOutcome(c.withOption, c.source, options, c.files);
  }
}

// The cases that --long-jumps and --motorola read alike.
std::vector<Case> jumpCases() {
  return {
      // A known target in reach: ZELK's rules shorten jmp and jsr to bra and bsr.
      {"back nop\n jmp back\n", object({0x01, 0x20, 0xfd}), object({0x01, 0x7e, 0x00, 0x00})},
      {"back nop\n jsr back\n", object({0x01, 0x8d, 0xfd}), object({0x01, 0xbd, 0x00, 0x00})},
      // Forward targets are long, and indexed ones indexed, either way.
      {" jmp ahead\nahead nop\n", object({0x7e, 0x00, 0x03, 0x01}),
       object({0x7e, 0x00, 0x03, 0x01})},
      {" jsr 4,x\n jmp ,x\n", object({0xad, 0x04, 0x6e, 0x00}), object({0xad, 0x04, 0x6e, 0x00})},
      // Out of reach, bra and bsr grow into jmp and jsr by ZELK's rules, and stay errors.
      {" org 200\n bra 0\n", object({0x7e, 0x00, 0x00}),
       refused("Label unreachable by short branch")},
      {" org 200\n bsr 0\n", object({0xbd, 0x00, 0x00}),
       refused("Label unreachable by short branch")},
      // Direct-page selection of the other instructions is unchanged.
      {" ldaa $40\n staa $1234\n", object({0x96, 0x40, 0xb7, 0x12, 0x34}),
       object({0x96, 0x40, 0xb7, 0x12, 0x34})},
  };
}

TEST(LongJumps, JumpsAndCallsStayAsWritten) {
  expectCases(jumpCases(), "--long-jumps");
  // Without --motorola, > forces nothing and < on a forward reference changes nothing.
  expectCases({{" ldaa >$40\n ldaa <fwd\nfwd equ $40\n", object({0x96, 0x40, 0xb6, 0x00, 0x40}),
                object({0x96, 0x40, 0xb6, 0x00, 0x40})}},
              "--long-jumps");
}

TEST(LongJumps, TheDirectPageCallOfThe6801StaysAJsr) {
  const std::vector<Case> cases = {
      // Near its target the call is a bsr by ZELK's rules; kept as written, the direct-page jsr.
      {" org $40\n jsr $41\n", object({0x8d, 0xff}), object({0x9d, 0x41})},
      // Out of reach both give the direct-page call, and above the page the extended one.
      {" org 300\n jsr $80\n", object({0x9d, 0x80}), object({0x9d, 0x80})},
      {" jsr $1234\n", object({0xbd, 0x12, 0x34}), object({0xbd, 0x12, 0x34})},
      // A forward reference is called extended in both passes.
      {" jsr fwd\nfwd equ $80\n", object({0xbd, 0x00, 0x80}), object({0xbd, 0x00, 0x80})},
  };
  expectCases(cases, "--long-jumps", {"-x"});
}

TEST(LongJumps, MotorolaPrefixesForceTheForm) {
  expectCases(jumpCases(), "--motorola");
  const std::vector<Case> cases = {
      // > forces the extended form and < the direct one, also before a forward reference.
      {" ldaa >$40\n", object({0x96, 0x40}), object({0xb6, 0x00, 0x40})},
      {" ldaa <fwd\nfwd equ $40\n", object({0xb6, 0x00, 0x40}), object({0x96, 0x40})},
      {" ldx >$10\n stx <$1234\n", object({0xde, 0x10, 0xdf, 0x34}),
       object({0xfe, 0x00, 0x10, 0xdf, 0x34})},
      // Without a direct form a prefix changes nothing.
      {" asl <$40\n", object({0x78, 0x00, 0x40}), object({0x78, 0x00, 0x40})},
  };
  expectCases(cases, "--motorola");
  // With -n too, > keeps the extended form.
  expectCases({{" ldaa <$40\n ldaa >$40\n", object({0x96, 0x40, 0xb6, 0x00, 0x40}),
                object({0x96, 0x40, 0xb6, 0x00, 0x40})}},
              "--motorola", {"-n"});
}

TEST(Motorola, MnemonicsIgnoreCaseAndNamesInColumnOneAreLabels) {
  const std::vector<Case> cases = {
      {" LDAA #1\n Ldab #2\n", refused("Invalid mnemonic"), object({0x86, 0x01, 0xc6, 0x02})},
      // A label named like a mnemonic or directive; outside column 1 the name is the mnemonic.
      {"end nop\n bra end\n", refused("Opcode may not be used as label"),
       object({0x01, 0x20, 0xfd})},
      {"swi swi\n jmp swi\n", refused("Opcode may not be used as label"),
       object({0x3f, 0x7e, 0x00, 0x00})},
      // An endif in column 1 is a label, and leaves the block open.
      {" if 1\nendif nop\n endif\n", refused("Opcode may not be used as label"), object({0x01})},
      // hi and lo name labels, used in operands too; hi before "(" is the prefix.
      {"hi fcb 1\nlo fcb 2\n ldaa hi\n ldab lo\n ldaa 0,x\n ldab ,x\n",
       refused("Expecting label or opcode"),
       object({0x01, 0x02, 0x96, 0x00, 0xd6, 0x01, 0xa6, 0x00, 0xe6, 0x00})},
      {" ldaa #hi($1234)\n ldab #lo($1234)\n", object({0x86, 0x12, 0xc6, 0x34}),
       object({0x86, 0x12, 0xc6, 0x34})},
  };
  expectCases(cases, "--motorola");
}

TEST(Motorola, CommentFieldsAndCharacterConstants) {
  const std::vector<Case> cases = {
      // Blanks after a complete operand, or after a mnemonic without one, begin a comment.
      {" ldaa #1 load one\n", refused("Syntax error"), object({0x86, 0x01})},
      {" rts return to caller\n", refused("Syntax error"), object({0x39})},
      {" bra * forever\n", refused("Syntax error"), object({0x20, 0xfe})},
      {" ldx 0,x next\n", refused("Syntax error"), object({0xee, 0x00})},
      // After a comma or an operator the operand goes on; after a value it has ended.
      {" fcb 1, 2 bytes\n", refused("Syntax error"), object({0x01, 0x02})},
      {" ldaa 1 +2\n ldab #2 * 3\n", object({0x96, 0x03, 0xc6, 0x06}),
       object({0x96, 0x01, 0xc6, 0x02})},
      // 'c is c, its closing quote optional; fcc keeps its quoted text.
      {" ldaa #'A\n", refused("Invalid format"), object({0x86, 0x41})},
      {" ldaa #'/ ;IT'S\n", refused("Value not within allowed range"), object({0x86, 0x2f})},
      {" fcc 'AB'\n fcb 'C','D\n", refused("Invalid format"), object({0x41, 0x42, 0x43, 0x44})},
  };
  expectCases(cases, "--motorola");
}

TEST(Motorola, DirectivesOfTheClassicLayout) {
  const std::vector<Case> cases = {
      // rmb and ds reserve without writing: the object begins at the fcb, and a gap holds the
      // fill value.
      {" rmb 2\n ds 1\n fcb 1\n", object({0x00, 0x00, 0x00, 0x01}), object({0x01})},
      {" fcb 1\n rmb 2\n fcb 2\n", object({0x01, 0x00, 0x00, 0x02}),
       object({0x01, 0xff, 0xff, 0x02})},
      {" cpu 6801\n ldd #1\n", refused("Invalid mnemonic"), object({0xcc, 0x00, 0x01})},
      {" cpu 6800\n ldd #1\n", refused("Invalid mnemonic"), refused("Syntax error")},
      {" cpu 6809\n", refused("Invalid mnemonic"), refused("Value not within allowed range")},
      // The origin as a star, and the dotted names.
      {"*= $10\n .byte 1,\"AB\"\n .word 2\n", refused("Invalid mnemonic"),
       object({0x01, 0x41, 0x42, 0x00, 0x02})},
      {" * = $10\n nop\n", refused("Expecting label or opcode"), object({0x01})},
      {"e .equ 5\n .org $20\n .byte e\n .include \"inc.asm\"\n",
       refused("Invalid mnemonic"),
       object({0x05, 0x07}),
       {{"inc.asm", " fcb 7\n"}}},
      // rorg blocks overlay RAM and place nothing.
      {" rorg $80\nbuf rmb 2\nptr rmb 2\n rend\n rorg $80\novl rmb 1\n rend\n fdb buf,ptr,ovl\n",
       refused("Invalid mnemonic"), object({0x00, 0x80, 0x00, 0x82, 0x00, 0x80})},
      {" rend\n", refused("Invalid mnemonic"), refused("Invalid origin statement")},
      {" rorg 0\n rorg 1\n", refused("Invalid mnemonic"), refused("Invalid origin statement")},
      {" ifdef\n endif\n", refused("Invalid mnemonic"), refused("Syntax error")},
      // Titles, spacing and options are taken, and so is text after end's operand.
      {" nam prog\n ttl a title\n spc 2\n opt nog,lle=80\n name x\n nop\n end start the end\n"
       "start equ 5\n",
       refused("Invalid mnemonic"), object({0x01})},
  };
  expectCases(cases, "--motorola");
  // A cpu of the other family than -x chose is refused.
  expectCases(
      {{" cpu 6800\n", refused("Invalid mnemonic"), refused("Value not within allowed range")},
       {" cpu 6303\n ldd #1\n", refused("Invalid mnemonic"), object({0xcc, 0x00, 0x01})}},
      "--motorola", {"-x"});
}

TEST(Motorola, ConditionalBlocksKeepTheirPassOneOutcome) {
  const std::vector<Case> cases = {
      {"aa equ 1\n ifdef aa\n fcb 1\n endif\n ifndef aa\n fcb 2\n endif\n"
       " ifdef bb\n fcb 3\n endif\n ifndef bb\n fcb 4\n endif\n",
       refused("Invalid mnemonic"), object({0x01, 0x04})},
      // A name defined further on is not defined yet, in pass 2 as in pass 1.
      {" ifdef later\n fcb 1\n endif\nlater fcb 2\n", refused("Invalid mnemonic"), object({0x02})},
      // The include guard holds in both layouts.
      {" include \"g.inc\"\n include \"g.inc\"\n jmp *\n",
       object({0x01, 0x20, 0xfe}),
       object({0x01, 0x7e, 0x00, 0x01}),
       {{"g.inc", " if !g\ng equ 1\n fcb 1\n endif\n"}}},
  };
  expectCases(cases, "--motorola");
}

TEST(Motorola, AccumulatorOperandsAndMacros) {
  const std::vector<Case> cases = {
      {" psh a\n pul b\n asl a save it\n lda a #1\n sta b 0,x\n", refused("Invalid mnemonic"),
       object({0x36, 0x33, 0x48, 0x86, 0x01, 0xe7, 0x00})},
      // A letter that makes no mnemonic is an operand: ldaba is none.
      {"k equ 5\na equ k\n ldab a\n", object({0xd6, 0x05}),
       refused("Register name may not be used as label")},
      // A macro named like a directive takes its place from its definition on (the opt before
      // it is the directive, in both passes), and a label may stand on its line.
      {" opt\nopt macro\n fcb 1\n endm\nlbl opt\n fdb lbl\n",
       refused("Opcode may not be used as label"), object({0x01, 0x00, 0x00})},
      {"Two macro\n fcb 2\n endm\n TWO\n two\n", refused("Invalid mnemonic"), object({0x02, 0x02})},
      {"pair macro a,b  the two\n fcb \\1,\\2\n endm\n pair 'x,3 the pair\n",
       refused("Syntax error"), object({0x78, 0x03})},
  };
  expectCases(cases, "--motorola");
}

// The constructs of classic sources that every classic dialect reads alike.
TEST(Motorola, RegistersTextOperatorsAndNames) {
  const std::vector<Case> cases = {
      // x alone is the index register without offset, wherever an indexed form exists; a, b
      // and x name registers, so no label may be spelt so.
      {" jmp x\n ldaa x\n stx x go\n", refused("Syntax error"),
       object({0x6e, 0x00, 0xa6, 0x00, 0xef, 0x00})},
      {"x fcb 1\n", refused("Expecting label or opcode"),
       refused("Register name may not be used as label")},
      {"B equ 2\n", object(""), refused("Register name may not be used as label")},
      // fcc with any delimiter, the rest of the line a comment; fcc n,text takes n characters,
      // blanks included, made up with blanks where the line ends first.
      {" fcc /A B/\n fcc ;PRI; the text\n", refused("Syntax error"),
       object({0x41, 0x20, 0x42, 0x50, 0x52, 0x49})},
      {" fcc 5,HI YO\n fcc 4,AB\n", refused("Syntax error"),
       object({0x48, 0x49, 0x20, 0x59, 0x4f, 0x41, 0x42, 0x20, 0x20})},
      {" fcc /AB\n", refused("Syntax error"), refused("Invalid format")},
      {" fcc 300,A\n", refused("Syntax error"), refused("Value not within allowed range")},
      {" fcc\n", refused("Syntax error"), refused("Syntax error")},
      // Blanks inside parentheses belong to the operand; after them the comment field begins.
      {" ldx #(2 - 1) one\n ldaa #((1 + 2) * 2) six\n", refused("Syntax error"),
       object({0xce, 0x00, 0x01, 0x86, 0x06})},
      // !> shifts right and !. is bitwise and, with the places of >> and &.
      {" ldaa #34715!>8\n adda #$1234!.$ff\n ldab #1+6!.3\n", refused("Syntax error"),
       object({0x86, 0x87, 0x8b, 0x34, 0xc6, 0x03})},
      {" nogen\n nop\n", refused("Invalid mnemonic"), object({0x01})},
      // $ inside and at the end of names; alone, or before digits, it is what it was.
      {"FREQ1$ fcb 1\nC$AMP equ 3\n ldab FREQ1$\n ldaa #C$AMP\n ldab $\n ldaa #$10\n",
       refused("Invalid mnemonic"), object({0x01, 0xd6, 0x00, 0x86, 0x03, 0xd6, 0x05, 0x86, 0x10})},
  };
  for (const char* option : {"--motorola", "--dialect=motorola", "--dialect=asl"})
    expectCases(cases, option);
}

// The additions of --dialect=asl: newpage and listing on/off, in the macros such sources
// define, and MomPass, the number of the pass.
TEST(Asl, ListingDirectivesAndThePassNumber) {
  const std::vector<Case> cases = {
      // The pass's number; a block keeps its pass-1 outcome, as everywhere.
      {" fcb MomPass\n if MomPass=1\n fcb 1\n endif\n",
       {"", "Undefined label MomPass", 3},
       object({0x02, 0x01})},
      {"page macro\n newpage\n endm\nlist macro\n listing on\n endm\n"
       "nolist macro\n listing off\n endm\n nolist\n nop\n list\n page\n nop\n",
       refused("Opcode may not be used as label"), object({0x01, 0x01})},
      {" listing maybe\n", refused("Invalid mnemonic"), refused("Syntax error")},
      {" cpu 6301\n ldd #1\n", refused("Invalid mnemonic"), object({0xcc, 0x00, 0x01})},
  };
  expectCases(cases, "--dialect=asl");
  // In the classic layout alone these are names like any other.
  expectOutcome(refused("Invalid mnemonic"), " newpage\n", {"--motorola"}, {});
  expectOutcome({"", "Undefined label MomPass", 3}, " fcb MomPass\n", {"--motorola"}, {});
}

TEST(Motorola, RecordFilesLeaveReservedSpaceOut) {
  // Two records around the space rmb reserves, in either format.
  const std::string source = " fcb 1\n rmb 2\n fcb 2\n";
  test::Result records = test::assemble(source, {"--motorola", "-s"});
  EXPECT_EQ("S104000001FA\nS104000302F6\nS5030002FA\n", records.file("prog.s19"));
  test::Result hex = test::assemble(source, {"--motorola", "-s2"});
  EXPECT_EQ(":0100000001FE\n:0100030002FA\n:00000001FF\n", hex.file("prog.hex"));
}

TEST(Motorola, TheDebugFileNamesTheProcessorOfCpu) {
  struct TagCase {
    const char* source;
    std::uint32_t tag;
  };
  const TagCase cases[] = {
      {" nop\n", 0x4d01a900},
      {" cpu 6801\n nop\n", 0x4d01a901},
      {" cpu 6303\n nop\n cpu 6802\n", 0x4d01a900},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.source);
    test::Result r = test::assemble(c.source, {"--motorola", "-g"});
    ASSERT_EQ(0, r.exitCode) << r.console;
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(readDebugInfo(r.file("prog.dbg"), info, error)) << error;
    EXPECT_EQ(c.tag, info.processorTag);
  }
}

} // namespace
} // namespace zelk
