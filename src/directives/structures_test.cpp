/*
 * Checks that ending a structure definition gives its name the final offset as a fixed symbol.
 * Each test builds a fresh Assembler, enters whatever symbols must exist beforehand, sets the
 * pass, operand and lexer state through endDefinition and then calls structDirective. The outcome
 * is read back from the symbol table, the returned error and, in two of the tests, the cleared
 * definition state.
 */
#include "directives/structures.h"

#include "core/assembler.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

// The state the structure actions leave once the parser has accepted a definition.
void endDefinition(Assembler& as, const char* name, std::uint16_t offset, int pass) {
  as.run.pass = pass;
  as.operand.structName = std::string(name);
  as.operand.structOffset = offset;
  // Must be on before the directive runs, or the later checks that it was turned off would pass
  // without the directive doing anything.
  as.lexer.structMode = true;
}

TEST(StructDirective, NamesTheStructureWithItsSize) {
  struct Case {
    const char* source;
    std::uint16_t offset;
    std::int32_t value;
  };
  const Case cases[] = {
      {"struct s ending at 12", 12, 12},
      {"struct s ending at 0", 0, 0},
      // The offset is read as a signed 16-bit number.
      {"struct s ending at $7fff", 0x7fff, 32767},
      {"struct s ending at $8000", 0x8000, -32768},
      {"struct s ending at $ffff", 0xffff, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    endDefinition(as, "s", c.offset, 1);
    EXPECT_EQ(ErrorCode::None, structDirective(as, 0));
    const Symbol* symbol = as.symbols.find("s");
    ASSERT_NE(nullptr, symbol);
    EXPECT_EQ(SymbolKind::Fixed, symbol->kind);
    EXPECT_EQ(c.value, symbol->value);
    // Section 4 (structure), size class 0.
    EXPECT_EQ(0x40, symbol->flags);
    EXPECT_TRUE(as.operand.structName.empty());
    EXPECT_FALSE(as.lexer.structMode);
  }
}

TEST(StructDirective, AFixedNameIsARedefinitionInPassOneAndAPhaseErrorInPassTwo) {
  struct Case {
    const char* source;
    int pass;
    std::uint16_t offset;
    ErrorCode error;
  };
  const Case cases[] = {
      {"pass 1, s already fixed", 1, 12, ErrorCode::RedefinitionOfLabel},
      {"pass 2, same size", 2, 12, ErrorCode::None},
      {"pass 2, size changed", 2, 14, ErrorCode::PhaseError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Assembler as;
    // Plants the symbol that a pass 1 definition of size 12 leaves, flags 0x40 included, so the
    // offset 14 offered in pass 2 disagrees with the value on record.
    ASSERT_EQ(DefineResult::Done, as.symbols.define("s", 12, SymbolKind::Fixed, 0x40, 1));
    endDefinition(as, "s", c.offset, c.pass);
    EXPECT_EQ(c.error, structDirective(as, 0));
    // A rejected definition does not overwrite the value: with 14 offered in pass 2, s stays 12.
    EXPECT_EQ(12, as.symbols.find("s")->value);
    // The definition ends either way: the next line is a statement again.
    EXPECT_TRUE(as.operand.structName.empty());
    EXPECT_FALSE(as.lexer.structMode);
  }
}

TEST(StructDirective, DefinesANameUsedBeforeItsStructure) {
  Assembler as;
  as.run.pass = 1;
  (void)as.symbols.lookupOperand("s", false, 3, 1);
  // The look-up alone has entered s as undefined, so the directive completes an existing entry,
  // which must not count as a redefinition.
  ASSERT_EQ(SymbolKind::Undefined, as.symbols.find("s")->kind);
  endDefinition(as, "s", 18, 1);
  EXPECT_EQ(ErrorCode::None, structDirective(as, 0));
  EXPECT_EQ(SymbolKind::Fixed, as.symbols.find("s")->kind);
  EXPECT_EQ(18, as.symbols.find("s")->value);
}

} // namespace
} // namespace zelk
