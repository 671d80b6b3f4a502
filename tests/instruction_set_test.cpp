// The instruction set's forms agree with what the assembler lists: every form that a processor
// defines, assembled by the real zelk with -c, gets the form's opcode, length and cycle count
// in the listing.

#include "isa/instruction_set.h"
#include "listed_code.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

// A statement that assembles to the form, far from the addresses it names, so that zelk keeps
// the form (no jmp becomes bra, no jsr bsr).
std::string statementFor(const InstructionForm& form) {
  std::string operand;
  switch (form.mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
    break;
  case AddressMode::Immediate:
    operand = "#$12";
    break;
  case AddressMode::ImmediateWord:
    operand = "#$1234";
    break;
  case AddressMode::Direct:
    operand = "$40";
    break;
  case AddressMode::Indexed:
    operand = "$12,x";
    break;
  case AddressMode::Extended:
    operand = "$1234";
    break;
  case AddressMode::Relative:
    operand = "*";
    break;
  case AddressMode::BitDirect:
    operand = "#$12,$40";
    break;
  case AddressMode::BitIndexed:
    operand = "#$12,$34,x";
    break;
  }
  return std::string("        ") + form.mnemonic + " " + operand + "\n";
}

using test::Listed;
using test::listedCode;

// Assembles statements with the real zelk and returns the listed code lines.
std::vector<Listed> assembleListed(const std::string& statements,
                                   const std::vector<std::string>& cpuOptions) {
  test::TempDir dir;
  dir.write("forms.zlk", "        org     $8000\n" + statements);
  std::vector<std::string> arguments = {"-q", "-c", "-l", "-h0"};
  arguments.insert(arguments.end(), cpuOptions.begin(), cpuOptions.end());
  arguments.push_back("forms.zlk");
  test::Process run = test::runZelk(arguments, dir.path());
  EXPECT_EQ(0, run.exitCode) << run.out;
  return listedCode(dir.read("forms.lst"));
}

struct ProcessorCase {
  Processor processor;
  std::vector<std::string> options;
  std::size_t forms;
};

TEST(InstructionSet, EveryFormAsZelkListsIt) {
  const ProcessorCase cases[] = {{Processor::M6800, {}, 197},
                                 {Processor::M6801, {"-x"}, 220},
                                 {Processor::HD6301, {"--cpu=6301"}, 230}};
  for (const ProcessorCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.processor));
    std::vector<const InstructionForm*> forms;
    std::string statements;
    for (const InstructionForm& form : instructionForms) {
      if (!form.on(c.processor))
        continue;
      forms.push_back(&form);
      statements += statementFor(form);
    }
    EXPECT_EQ(c.forms, forms.size());
    std::vector<Listed> listed = assembleListed(statements, c.options);
    ASSERT_EQ(forms.size(), listed.size());
    for (std::size_t at = 0; at < forms.size(); ++at) {
      const InstructionForm& form = *forms[at];
      SCOPED_TRACE(statementFor(form));
      EXPECT_EQ(form.opcode, listed[at].opcode);
      EXPECT_EQ(std::size_t{form.length()}, listed[at].length);
      EXPECT_EQ(int{cyclesOf(c.processor, form.opcode)}, listed[at].cycles);
    }
  }
}

// The one form on which the two disagree: the 6800 has no brn (opcode 21 is undefined on it;
// the 6801 added the instruction), but zelk assembles brn without -x too, with the 6800's
// branch time. The simulator stops at it as at any undefined opcode.
TEST(InstructionSet, BrnIsA6801Instruction) {
  std::vector<Listed> listed = assembleListed("        brn     *\n", {});
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(0x21u, listed[0].opcode);
  EXPECT_EQ(4, listed[0].cycles);
  EXPECT_EQ(0, int{cyclesOf(Processor::M6800, 0x21)});
  EXPECT_EQ(3, int{cyclesOf(Processor::M6801, 0x21)});
}

} // namespace
} // namespace zelk
