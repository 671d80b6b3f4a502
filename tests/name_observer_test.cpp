/*
 * Runs small in-memory programs through the assembler with an observer attached and compares what
 * it was told. Each note is flattened to one line of text, so a whole run can be checked as an
 * ordered list, where a missing, repeated or reordered note fails the test. The symbol table is
 * looked at once, when the run ends, through the value of the symbol size.
 */
#include "core/name_observer.h"
#include "driver/run.h"
#include "host/memory_host.h"
#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

// Writes each note as "role name file:line:column", "+" after the role for a macro's line.
class RecordingObserver final : public NameObserver {
public:
  void noteName(const NameNote& note) override {
    static constexpr const char* roles[] = {"label", "constant", "variable",  "macro",  "structure",
                                            "field", "use",      "macro-use", "include"};
    // The role is used as an index, so the strings above must stay in the order of the role's
    // enumerators.
    std::string text = roles[static_cast<int>(note.role)];
    text += note.fromMacro ? "+ " : " ";
    text += note.name;
    // The spelling in the source is added only where it differs from the full name: .loop under
    // main gives "main.loop(.loop)".
    if (note.written != note.name) {
      text += '(';
      text += note.written;
      text += ')';
    }
    text += ' ';
    text += note.file;
    text += ':' + std::to_string(note.line) + ':' + std::to_string(note.column);
    notes.push_back(text);
  }
  void runEnded(const SymbolTable& symbols) override {
    ended = true;
    const Symbol* size = symbols.find("size");
    // -1 means the table has no size, while the initial 0 remains if this is never called.
    sizeValue = size != nullptr ? size->value : -1;
  }
  std::vector<std::string> notes;
  bool ended = false;
  std::int32_t sizeValue = 0;
};

// The order matters too: a line's operand is noted before its label, so "use size" precedes "label
// start". Columns count from 1, which puts size at 13 in "start ldaa #size".
TEST(NameObserver, PassOneTellsEveryDefinitionAndUseWithItsPlace) {
  MemoryHost host;
  host.files["prog.zlk"] = " include \"defs.inc\"\n"
                           "start ldaa #size\n"
                           " twice start\n"
                           "count set 1\n"
                           " bra start\n";
  host.files["defs.inc"] = "size equ 4\n"
                           "twice macro where\n"
                           " jmp where\n"
                           " endm\n"
                           " struct pt\n"
                           " db pt.x\n"
                           " end struct\n";
  RecordingObserver observer;
  EXPECT_EQ(0, runAssembler(host, {"prog.zlk"}, nullptr, &observer));
  // Definitions carry no column: the tool finds the name in its line. The macro's line is the
  // line of its definition, with no column, as its expansion differs from it.
  const std::vector<std::string> expected = {
      "include defs.inc prog.zlk:1:0", "constant size defs.inc:1:0",   "macro twice defs.inc:2:0",
      "structure pt defs.inc:5:0",     "field pt.x defs.inc:6:0",      "use size prog.zlk:2:13",
      "label start prog.zlk:2:0",      "macro-use twice prog.zlk:3:2", "use+ start defs.inc:3:0",
      "variable count prog.zlk:4:0",   "use start prog.zlk:5:6",
  };
  EXPECT_EQ(expected, observer.notes);
  EXPECT_TRUE(observer.ended);
  EXPECT_EQ(4, observer.sizeValue);
}

TEST(NameObserver, LocalLabelsAreKnownByTheirFullNames) {
  MemoryHost host;
  host.files["prog.zlk"] = "main nop\n"
                           ".loop bra .loop\n";
  RecordingObserver observer;
  EXPECT_EQ(0, runAssembler(host, {"--extensions", "prog.zlk"}, nullptr, &observer));
  const std::vector<std::string> expected = {
      "label main prog.zlk:1:0",
      "use main.loop(.loop) prog.zlk:2:11",
      "label main.loop prog.zlk:2:0",
  };
  EXPECT_EQ(expected, observer.notes);
}

// The equ comes before the unknown mnemonic, so size must still reach the observer as 7 although
// the run returns 3.
TEST(NameObserver, RunThatFailsStillEndsWithItsSymbols) {
  MemoryHost host;
  host.files["prog.zlk"] = "size equ 7\n bogus\n";
  RecordingObserver observer;
  EXPECT_EQ(3, runAssembler(host, {"prog.zlk"}, nullptr, &observer));
  EXPECT_TRUE(observer.ended);
  EXPECT_EQ(7, observer.sizeValue);
}

} // namespace
} // namespace zelk
