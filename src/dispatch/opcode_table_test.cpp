/*
 * Pins the contents of the instruction table and the behaviour of its lookup, then the effect of
 * option -x on the choice of processor. Table-wide rules are checked by walking namedOpcodeRows(),
 * while single rows are fetched by name through findOpcode, which takes its comparison mode from
 * the Assembler's options. No state passes between tests: a test that needs an Assembler builds
 * its own, and some build one for each case. The totals 173 and 138 are exact, so adding or
 * removing a row means updating them along with the name lists.
 */
#include "dispatch/opcode_table.h"

#include "codegen/encoders.h"
#include "codegen/processor.h"
#include "core/assembler.h"
#include "directives/data.h"
#include "directives/location.h"
#include "directives/macro_definition.h"
#include "isa/instruction_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace zelk {
namespace {

TEST(OpcodeTable, EveryRowIsFoundByItsOwnName) {
  Assembler as;
  for (const OpcodeEntry& row : namedOpcodeRows()) {
    SCOPED_TRACE(row.name);
    // Comparing addresses rather than names makes a duplicated name fail: a lookup can return only
    // one of the two rows, so the other would not find itself.
    EXPECT_EQ(&row, findOpcode(as, row.name));
  }
  // The total also catches an empty table, over which the loop above would pass without checking
  // anything.
  EXPECT_EQ(173u, namedOpcodeRows().size());
}

TEST(OpcodeTable, CaseIsIgnoredOnlyWithOptionI) {
  struct Case {
    const char* name;
    const char* exact;    // row found by default, or nullptr
    const char* foldCase; // row found with -i, or nullptr
  };
  // The last case ends in a space and matches in neither mode, so the caller has to pass the
  // mnemonic already cut from its surroundings.
  const Case cases[] = {
      {"ldaa", "ldaa", "ldaa"},    {"LDAA", nullptr, "ldaa"}, {"LdaA", nullptr, "ldaa"},
      {"ABA", nullptr, "aba"},     {"XORB", nullptr, "xorb"}, {"Title", nullptr, "title"},
      {"ldaa ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Assembler for each case brings back the default exact comparison, which the second
    // half of the loop body changes.
    Assembler as;
    const OpcodeEntry* exact = findOpcode(as, c.name);
    // Presence is compared first, so a row that is wrongly missing or wrongly found is reported
    // here, and the name is read only when both pointers are set.
    EXPECT_EQ(c.exact != nullptr, exact != nullptr);
    if (exact != nullptr && c.exact != nullptr) {
      EXPECT_STREQ(c.exact, exact->name);
    }
    // The same Assembler serves both lookups, so findOpcode has to honour the mode in force at the
    // call. "LDAA" finds nothing above and finds the row "ldaa" here.
    as.options.opcodeCompare = NameComparison::IgnoringCase;
    const OpcodeEntry* folded = findOpcode(as, c.name);
    EXPECT_EQ(c.foldCase != nullptr, folded != nullptr);
    if (folded != nullptr && c.foldCase != nullptr) {
      EXPECT_STREQ(c.foldCase, folded->name);
    }
  }
}

// "=" is among the names because the assignment row has no name: it is reached through
// assignmentRow(), not by lookup.
TEST(OpcodeTable, UnknownNamesFindNothing) {
  // Names before the first row, after the last, between rows and prefixes of rows.
  const char* names[] = {"",    "a",  "ab", "abaa", "ldaaa", "ldc",     "zzz",
                         "xor", "wa", "=",  "ld",   "_aba",  "__6801__"};
  Assembler as;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nullptr, findOpcode(as, name));
    as.options.opcodeCompare = NameComparison::IgnoringCase;
    EXPECT_EQ(nullptr, findOpcode(as, name));
    // One Assembler serves the whole loop, so the exact mode is put back; otherwise the first
    // lookup would be exact for the first name alone.
    as.options.opcodeCompare = NameComparison::Exact;
  }
}

// An alias has a row of its own that must agree with the original in argument, handler, cycles and
// operand kind. A change to one row of a pair therefore has to be made in the other too.
TEST(OpcodeTable, AliasesAreTheSameInstruction) {
  const char* aliases[][2] = {
      {"lda", "ldaa"},   {"ldb", "ldab"},  {"sta", "staa"},  {"stb", "stab"},    {"ora", "oraa"},
      {"orb", "orab"},   {"xora", "eora"}, {"xorb", "eorb"}, {"ldad", "ldd"},    {"stad", "std"},
      {"lsl", "asl"},    {"lsla", "asla"}, {"lslb", "aslb"}, {"lsld", "asld"},   {"bhs", "bcc"},
      {"blo", "bcs"},    {"stc", "sec"},   {"sti", "sei"},   {"disable", "sei"}, {"stv", "sev"},
      {"enable", "cli"},
  };
  Assembler as;
  for (const auto& pair : aliases) {
    SCOPED_TRACE(pair[0]);
    const OpcodeEntry* alias = findOpcode(as, pair[0]);
    const OpcodeEntry* original = findOpcode(as, pair[1]);
    // ASSERT leaves the test at once, because the comparisons below dereference both pointers.
    ASSERT_NE(nullptr, alias);
    ASSERT_NE(nullptr, original);
    EXPECT_EQ(original->argument, alias->argument);
    EXPECT_EQ(original->handler, alias->handler);
    EXPECT_EQ(original->cycles, alias->cycles);
    EXPECT_EQ(original->operandKind, alias->operandKind);
  }
}

TEST(OpcodeTable, LabelRulesAndConditionalRows) {
  const char* required[] = {"equ", "set", "macro"};
  const char* forbidden[] = {"align",   "bss",    "cmap",  "code", "data",    "else",   "end",
                             "endif",   "endm",   "exitm", "if",   "include", "list",   "local",
                             "memsize", "nolist", "noopt", "opt",  "page",    "struct", "title"};
  // The set names follow the numeric values of LabelRule: 2 is Required and 0 is Forbidden.
  std::set<std::string> ruleTwo(std::begin(required), std::end(required));
  std::set<std::string> ruleZero(std::begin(forbidden), std::end(forbidden));
  const std::set<std::string> conditional = {"if", "else", "endif"};
  for (const OpcodeEntry& row : namedOpcodeRows()) {
    SCOPED_TRACE(row.name);
    // A row in neither set must be Allowed, so a new directive with another rule has to be added
    // to its list. For example, "equ" gives Required, "endm" Forbidden and "ldaa" Allowed.
    const LabelRule rule = ruleTwo.count(row.name)    ? LabelRule::Required
                           : ruleZero.count(row.name) ? LabelRule::Forbidden
                                                      : LabelRule::Allowed;
    EXPECT_EQ(rule, row.labelRule);
    EXPECT_EQ(conditional.count(row.name) ? 1 : 0, row.conditional);
  }
}

TEST(OpcodeTable, InstructionsAreTheRowsWithCycles) {
  // Every row with cycles is an instruction (nop included), and every encoder row has a label
  // rule of 1. The four optimised jumps and calls set their own count.
  const Handler encoders[] = {encodeInherent, encodeMemoryModify, encodeStore, encodeAcc8,
                              encodeLoad16,   encodeBranch,       encodeJump,  encodeCall};
  int instructions = 0;
  for (const OpcodeEntry& row : namedOpcodeRows()) {
    SCOPED_TRACE(row.name);
    bool isEncoder =
        std::find(std::begin(encoders), std::end(encoders), row.handler) != std::end(encoders);
    bool isNop = std::strcmp(row.name, "nop") == 0;
    // The check works both ways: an encoder row with 0 cycles fails, and so does a row with cycles
    // whose handler is not in the list. nop needs its own term because its handler is
    // nopDirective.
    EXPECT_EQ(isEncoder || isNop, row.cycles != 0);
    if (isEncoder)
      ++instructions;
    bool optimised = row.handler == encodeJump || row.handler == encodeCall;
    if (isEncoder) {
      // 255 marks a count left to the encoder, so it must appear on jump and call rows and on no
      // other encoder row.
      EXPECT_EQ(optimised, row.cycles == 255);
    }
  }
  // Rows are counted, not distinct instructions: aliases such as "lda" and "ldaa" count
  // separately, and nop is left out.
  EXPECT_EQ(138, instructions);
}

TEST(OpcodeTable, EncodersThatDoNotAskTheProcessorServeThe6800) {
  // encodeAcc8 and encodeMemoryModify take every mnemonic they serve as the 6800's.
  for (const OpcodeEntry& row : namedOpcodeRows()) {
    // The filter must come before the table access: for these two handlers argument is an index
    // into mnemonicTable, while in other rows it can be an opcode or a selector.
    if (row.handler != encodeAcc8 && row.handler != encodeMemoryModify)
      continue;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(feature::m6800, mnemonicTable[row.argument].feature);
  }
}

TEST(OpcodeTable, RowsThatAreNotPlainInstructions) {
  Assembler as;
  const OpcodeEntry* macro = findOpcode(as, "macro");
  ASSERT_NE(nullptr, macro);
  EXPECT_EQ(Token::Error, macro->operandKind);
  EXPECT_EQ(macroDirective, macro->handler);

  const OpcodeEntry* nop = findOpcode(as, "nop");
  ASSERT_NE(nullptr, nop);
  EXPECT_EQ(2, nop->cycles);
  EXPECT_EQ(nopDirective, nop->handler);
  EXPECT_EQ(0x01, nop->argument); // the opcode it repeats
  EXPECT_EQ(Token::KindOptExpr, nop->operandKind);

  for (const char* name : {"endm", "local"}) {
    SCOPED_TRACE(name);
    const OpcodeEntry* row = findOpcode(as, name);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(returnArgument, row->handler);
    EXPECT_EQ(27, row->argument);
  }

  const OpcodeEntry& assignment = assignmentRow();
  EXPECT_EQ(nullptr, assignment.name);
  EXPECT_EQ(Token::KindExpression, assignment.operandKind);
  EXPECT_EQ(LabelRule::Required, assignment.labelRule);
  EXPECT_EQ(0, assignment.cycles);
  EXPECT_EQ(equateDirective, assignment.handler);
  EXPECT_EQ(1, assignment.argument);
  const OpcodeEntry* set = findOpcode(as, "set");
  ASSERT_NE(nullptr, set);
  // The assignment row shares handler and argument with "set", so `label = expression` is carried
  // out as a set and not as an equ.
  EXPECT_EQ(set->handler, assignment.handler);
  EXPECT_EQ(set->argument, assignment.argument);
}

TEST(OpcodeTable, BaseCyclesOfTheSlowInstructions) {
  // The counts that are neither 2 nor the group's usual one, from the processors' data sheets.
  struct Case {
    const char* name;
    int cycles;
  };
  const Case cases[] = {{"pula", 4}, {"pulb", 4}, {"rti", 10}, {"rts", 5},  {"swi", 12},
                        {"wai", 9},  {"abx", 3},  {"mul", 10}, {"pshx", 4}, {"pulx", 5},
                        {"sts", 4},  {"stx", 4},  {"std", 4},  {"addd", 4}, {"ldd", 3},
                        {"cpx", 3},  {"ldx", 3},  {"beq", 4},  {"asl", 4},  {"inx", 4}};
  Assembler as;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpcodeEntry* row = findOpcode(as, c.name);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(c.cycles, row->cycles);
  }
}

TEST(Processor, ExtensionsFollowOptionX) {
  struct Case {
    std::int16_t cpuExtensions; // -2 not given, -1 "-x", else the digit after -x
    bool extensions;
  };
  // Of the digits tried, 1, 3 and 5 turn the extensions on, as does a bare -x. The digits 0, 6 and
  // 9 leave the 6800 selected, just as if the option had not been given.
  const Case cases[] = {{-2, false}, {-1, true}, {0, false}, {1, true},
                        {3, true},   {5, true},  {6, false}, {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpuExtensions);
    Assembler as;
    as.options.cpuExtensions = c.cpuExtensions;
    // The option must be set before this call, which fills in as.processor, defines the symbols
    // and returns the processor's name, or nullptr without extensions.
    const char* named = selectProcessor(as);
    EXPECT_EQ(c.extensions ? Processor::M6801 : Processor::M6800, as.processor.cpu);
    if (c.extensions)
      EXPECT_STREQ("6801/6803", named);
    else
      EXPECT_EQ(nullptr, named);
    // The two tags differ only in their lowest bit, which is set with the extensions.
    EXPECT_EQ(c.extensions ? 0x4d01a901u : 0x4d01a900u, as.processor.processorTag);
    const char* defined[] = {"__6800__", "__6802__"};
    const char* absent[] = {"__6801__", "__6803__"};
    // Both arrays are declared inside the loop, so each case starts from the 6800 arrangement and
    // swaps at most once. With -1, `defined` becomes __6801__ and __6803__, and the other two
    // names must be absent.
    if (c.extensions)
      std::swap(defined, absent);
    for (const char* name : defined) {
      SCOPED_TRACE(name);
      const Symbol* symbol = as.symbols.find(name);
      ASSERT_NE(nullptr, symbol);
      EXPECT_EQ(SymbolKind::Fixed, symbol->kind);
      EXPECT_EQ(1, symbol->value);
      EXPECT_EQ(0x50, symbol->flags);
    }
    for (const char* name : absent)
      EXPECT_EQ(nullptr, as.symbols.find(name)) << name;
    // Exactly two symbols means that neither a new Assembler nor the selection adds others. Being
    // read after the lookups, the size also shows that a failed find inserts nothing.
    EXPECT_EQ(2u, as.symbols.size());
  }
}

TEST(Processor, HelpRowsEndWithAnEmptyEntry) {
  EXPECT_STREQ("-x       : Use 6801/6803 extensions", processorHelpRows[0]);
  // The closing null lets a reader of the rows stop without knowing their number.
  EXPECT_EQ(nullptr, processorHelpRows[std::size(processorHelpRows) - 1]);
}

} // namespace
} // namespace zelk
