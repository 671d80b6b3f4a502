#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelk {
namespace {

const char* kindName(SymbolKind kind) {
  switch (kind) {
  case SymbolKind::Undefined:
    return "Undefined";
  case SymbolKind::Fixed:
    return "Fixed";
  case SymbolKind::Variable:
    return "Variable";
  case SymbolKind::Macro:
    return "Macro";
  }
  return "?";
}

// One symbol as short text: "Fixed 0x50 4096", or "none" when there is no such symbol.
std::string describe(const Symbol* symbol) {
  if (symbol == nullptr)
    return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%02x %d", kindName(symbol->kind), symbol->flags,
                static_cast<int>(symbol->value));
  return text;
}

std::vector<std::string> namesInOrder(SymbolTable& table) {
  std::vector<std::string> names;
  table.forEachInOrder([&](Symbol& symbol) { names.push_back(symbol.name); });
  return names;
}

TEST(CompareNames, MappedDifferenceOfFirstDifferingCharacter) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      // Each upper-case letter directly before its lower-case partner.
      {"A", "a", -1},
      {"a", "B", -1},
      {"Z", "z", -1},
      // Letters before digits, digits before '?', '?' before '_'.
      {"z", "0", -1},
      {"0", "9", -9},
      {"9", "?", -6},
      {"?", "_", -6},
      // '.' before every letter.
      {".L", "A", -2},
      // A name that ends first is the lower; the difference is the other's mapped character.
      {"AB", "A", 0x32},
      {"", "_", -0x79},
      {"alpha", "alpha", 0},
      // Every control character collates alike.
      {"A\x01", "A\x1f", 0},
      {"A\x1f", "A ", 0x01 - 0x20},
      // Bytes above 'z' keep their values, above those of every identifier character.
      {"\x7b", "_", 0x7b - 0x79},
      {"\xff", "\x7b", 0xff - 0x7b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.result, compareNames(c.a, c.b));
    EXPECT_EQ(-c.result, compareNames(c.b, c.a));
  }
}

TEST(SymbolTable, WalksInCollationOrder) {
  SymbolTable table;
  const char* defined[] = {"alpha",  "X_1",   "_x",     "A9",    "Z",     "9",      "Alpha",
                           "b",      "?q",    "Az",     "0",     "z",     "A",      ".L",
                           "B",      "ALPHA", "X1",     "a",     "L0001", "L00010", "L0001a",
                           "L0001A", "L000",  "L0001_", "L0001."};
  for (const char* name : defined)
    ASSERT_EQ(DefineResult::Done, table.define(name, 1, SymbolKind::Fixed, 0x50, 1));
  const std::vector<std::string> expected = {
      ".L",  "A",    "ALPHA", "Alpha",  "Az",     "A9",     "a",      "alpha",  "B",
      "b",   "L000", "L0001", "L0001.", "L0001A", "L0001a", "L00010", "L0001_", "X1",
      "X_1", "Z",    "z",     "0",      "9",      "?q",     "_x"};
  EXPECT_EQ(expected, namesInOrder(table));
  // A walk changes nothing, so a second one sees the same order.
  EXPECT_EQ(expected, namesInOrder(table));
}

TEST(SymbolTable, DefineRulesInBothPasses) {
  struct Step {
    const char* name;
    std::int32_t value;
    SymbolKind kind;
    std::uint8_t flags;
    int pass;
    DefineResult result;
    const char* after; ///< describe() of the symbol after the step
  };
  using enum SymbolKind;
  using enum DefineResult;
  const Step steps[] = {
      // A label defined twice in pass 1: the first value and flags stay.
      {"loop", 0x100, Fixed, 0x05, 1, Done, "Fixed 0x05 256"},
      {"loop", 0x200, Fixed, 0x01, 1, AlreadyFixed, "Fixed 0x05 256"},
      // set over equ is refused; equ over set makes the name Fixed.
      {"size", 8, Fixed, 0x50, 1, Done, "Fixed 0x50 8"},
      {"size", 9, Variable, 0x50, 1, AlreadyFixed, "Fixed 0x50 8"},
      {"count", 1, Variable, 0x50, 1, Done, "Variable 0x50 1"},
      {"count", -1, Variable, 0x50, 1, Done, "Variable 0x50 -1"},
      {"count", 3, Fixed, 0x50, 1, Done, "Fixed 0x50 3"},
      {"count", 4, Variable, 0x50, 1, AlreadyFixed, "Fixed 0x50 3"},
      // A label takes over a macro name; a macro over a label is refused.
      {"push", 0, Macro, 0, 1, Done, "Macro 0x00 0"},
      {"push", 0x1234, Fixed, 0x15, 1, Done, "Fixed 0x15 4660"},
      {"push", 0, Macro, 0, 1, AlreadyFixed, "Fixed 0x15 4660"},
      // Pass 2: the same value confirms without applying the new flags; another value is a
      // phase error and the pass-1 value stays.
      {"loop", 0x100, Fixed, 0x00, 2, Done, "Fixed 0x05 256"},
      {"loop", 0x102, Fixed, 0x05, 2, PhaseError, "Fixed 0x05 256"},
      {"size", 9, Variable, 0x50, 2, PhaseError, "Fixed 0x50 8"},
      {"size", 8, Variable, 0x00, 2, Done, "Fixed 0x50 8"},
      // Pass 2 reassigns a Variable like pass 1 does.
      {"step", 1, Variable, 0x50, 1, Done, "Variable 0x50 1"},
      {"step", 7, Variable, 0x50, 2, Done, "Variable 0x50 7"},
      // A name new in pass 2 is simply entered.
      {"late", 5, Fixed, 0x50, 2, Done, "Fixed 0x50 5"},
  };
  SymbolTable table;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " := " + std::to_string(s.value) + " in pass " +
                 std::to_string(s.pass));
    EXPECT_EQ(s.result, table.define(s.name, s.value, s.kind, s.flags, s.pass));
    EXPECT_EQ(s.after, describe(table.find(s.name)));
  }
  EXPECT_EQ(6u, table.size());
  EXPECT_EQ("none", describe(table.find("absent")));
}

TEST(SymbolTable, TakingOverKeepsTheRecordAndItsBody) {
  SymbolTable table;
  ASSERT_EQ(DefineResult::Done, table.define("push", 0, SymbolKind::Macro, 0, 1));
  Symbol* macro = table.find("push");
  ASSERT_NE(nullptr, macro);
  table.setBody(*macro, " psha\n");
  ASSERT_EQ(DefineResult::Done, table.define("push", 0x40, SymbolKind::Fixed, 0x05, 1));
  EXPECT_EQ(macro, table.find("push"));
  ASSERT_NE(nullptr, table.body(*macro));
  EXPECT_EQ(" psha\n", *table.body(*macro));
  EXPECT_EQ(1u, table.size());
}

TEST(SymbolTable, LookupOperandOutsideAndInsideConditionals) {
  SymbolTable table;
  ASSERT_EQ(DefineResult::Done, table.define("known", -5, SymbolKind::Fixed, 0x50, 1));

  // In a condition an unknown name is 0 and nothing is entered; a known one is itself.
  SymbolTable::OperandLookup inIf = table.lookupOperand("never", true, 3, 1);
  EXPECT_EQ(SymbolKind::Fixed, inIf.kind);
  EXPECT_EQ(0, inIf.value);
  EXPECT_EQ(nullptr, table.find("never"));
  EXPECT_EQ(1u, table.size());
  SymbolTable::OperandLookup knownInIf = table.lookupOperand("known", true, 3, 1);
  EXPECT_EQ(SymbolKind::Fixed, knownInIf.kind);
  EXPECT_EQ(-5, knownInIf.value);

  // Elsewhere a first reference is entered as Undefined with the main-file line, which does
  // not wrap at 16 bits; later references leave that line alone.
  EXPECT_EQ(SymbolKind::Undefined, table.lookupOperand("never", false, 70000, 1).kind);
  EXPECT_EQ("Undefined 0x00 70000", describe(table.find("never")));
  SymbolTable::OperandLookup again = table.lookupOperand("never", false, 70010, 1);
  EXPECT_EQ(SymbolKind::Undefined, again.kind);
  EXPECT_EQ(70000, again.value);
  EXPECT_EQ(SymbolKind::Undefined, table.lookupOperand("never", true, 70020, 1).kind);
  EXPECT_EQ("Undefined 0x00 70000", describe(table.find("never")));
  EXPECT_EQ(2u, table.size());

  // The definition that follows turns the reference into a real symbol.
  EXPECT_EQ(DefineResult::Done, table.define("never", 0x80, SymbolKind::Fixed, 0x05, 1));
  SymbolTable::OperandLookup defined = table.lookupOperand("never", false, 70030, 1);
  EXPECT_EQ(SymbolKind::Fixed, defined.kind);
  EXPECT_EQ(0x80, defined.value);
}

// Pass 2 first tries the records in the order pass 1 met them; whatever order it meets the names
// in, each look-up and definition finds the symbol of its own name.
TEST(SymbolTable, SecondPassFindsEachNameInAnyOrder) {
  SymbolTable table;
  // Names of seven and of eight characters: the first kind is kept in its record.
  const char* seven = "abcdefg";
  const char* eight = "abcdefgh";
  ASSERT_EQ(DefineResult::Done, table.define(seven, 7, SymbolKind::Fixed, 0x50, 1));
  ASSERT_EQ(DefineResult::Done, table.define(eight, 8, SymbolKind::Fixed, 0x50, 1));
  ASSERT_EQ(DefineResult::Done, table.define("var", 1, SymbolKind::Variable, 0x50, 1));
  EXPECT_EQ(SymbolKind::Undefined, table.lookupOperand("later", false, 4, 1).kind);
  EXPECT_EQ(0, table.lookupOperand("absent", true, 5, 1).value);
  EXPECT_EQ(8, table.lookupOperand(eight, false, 6, 1).value);
  EXPECT_EQ(7, table.lookupOperand(seven, false, 7, 1).value);
  ASSERT_EQ(DefineResult::Done, table.define("later", 40, SymbolKind::Fixed, 0x50, 1));

  struct Lookup {
    const char* name;
    bool inConditional;
    SymbolKind kind;
    std::int32_t value;
  };
  // The order of pass 1, then other orders and names pass 1 never looked up.
  const Lookup lookups[] = {
      {"later", false, SymbolKind::Fixed, 40}, {"absent", true, SymbolKind::Fixed, 0},
      {eight, false, SymbolKind::Fixed, 8},    {seven, false, SymbolKind::Fixed, 7},
      {seven, false, SymbolKind::Fixed, 7},    {"var", false, SymbolKind::Variable, 1},
      {eight, false, SymbolKind::Fixed, 8},    {"absent", true, SymbolKind::Fixed, 0},
      {"later", false, SymbolKind::Fixed, 40},
  };
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.name);
    SymbolTable::OperandLookup found = table.lookupOperand(lookup.name, lookup.inConditional, 9, 2);
    EXPECT_EQ(lookup.kind, found.kind);
    EXPECT_EQ(lookup.value, found.value);
  }
  EXPECT_EQ(nullptr, table.find("absent"));

  // Definitions in another order than in pass 1.
  EXPECT_EQ(DefineResult::Done, table.define("later", 40, SymbolKind::Fixed, 0x50, 2));
  EXPECT_EQ(DefineResult::PhaseError, table.define(seven, 8, SymbolKind::Fixed, 0x50, 2));
  EXPECT_EQ(DefineResult::Done, table.define(eight, 8, SymbolKind::Fixed, 0x50, 2));
  EXPECT_EQ(DefineResult::Done, table.define("var", 2, SymbolKind::Variable, 0x50, 2));
  EXPECT_EQ(2, table.lookupOperand("var", false, 10, 2).value);
  EXPECT_EQ(DefineResult::Done, table.define(seven, 7, SymbolKind::Fixed, 0x50, 2));
  EXPECT_EQ(4u, table.size());
}

TEST(SymbolTable, NamesAreKeptWholeAndCompareByCollation) {
  SymbolTable table;
  const std::string longName(5000, 'q');
  ASSERT_EQ(DefineResult::Done, table.define(longName, 1, SymbolKind::Fixed, 0x50, 1));
  ASSERT_EQ(DefineResult::Done, table.define(std::string_view(), 2, SymbolKind::Fixed, 0x50, 1));
  ASSERT_EQ(DefineResult::Done, table.define("CR\x0d", 3, SymbolKind::Fixed, 0x50, 1));

  ASSERT_NE(nullptr, table.find(longName));
  EXPECT_EQ(longName, table.find(longName)->name);
  EXPECT_EQ(nullptr, table.find(longName.substr(1)));
  EXPECT_EQ("Fixed 0x50 2", describe(table.find("")));
  // The stored copy ends at a NUL, so a name with one is the text before it.
  EXPECT_EQ("Fixed 0x50 3", describe(table.find(std::string_view("CR\x0d\0junk", 8))));
  // Control characters all collate alike, so they make one name.
  EXPECT_EQ("Fixed 0x50 3", describe(table.find("CR\x01")));
  EXPECT_EQ(DefineResult::AlreadyFixed, table.define("CR\x1f", 4, SymbolKind::Fixed, 0x50, 1));
  EXPECT_EQ(nullptr, table.find("CR"));
  EXPECT_EQ(nullptr, table.find("cR\x0d"));

  const std::vector<std::string> expected = {"", "CR\x0d", longName};
  EXPECT_EQ(expected, namesInOrder(table));
}

TEST(SymbolTable, ManyNamesAreAllFoundAndWalkedOnce) {
  // Enough names for several rehashes and many record and name blocks.
  constexpr std::uint32_t count = 200000;
  auto nameOf = [](std::uint32_t i) { return std::string("N").append(std::to_string(i)); };
  SymbolTable table;
  Symbol* first = nullptr;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t i = (n * 7919u) % count; // every number once, out of order
    ASSERT_EQ(DefineResult::Done, table.define(nameOf(i), static_cast<std::int32_t>(i) * 3,
                                               SymbolKind::Fixed, 0x50, 1));
    if (n == 0)
      first = table.find(nameOf(i));
  }
  ASSERT_EQ(count, table.size());
  EXPECT_EQ(first, table.find("N0"));
  EXPECT_STREQ("N0", first->name);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Symbol* symbol = table.find(nameOf(i));
    ASSERT_NE(nullptr, symbol) << nameOf(i);
    ASSERT_STREQ(nameOf(i).c_str(), symbol->name);
    ASSERT_EQ(static_cast<std::int32_t>(i) * 3, symbol->value) << nameOf(i);
  }
  EXPECT_EQ(nullptr, table.find(nameOf(count)));
  EXPECT_EQ(count, table.size());

  std::vector<const Symbol*> visited;
  table.forEachInOrder([&](Symbol& symbol) { visited.push_back(&symbol); });
  ASSERT_EQ(count, visited.size());
  for (std::size_t k = 1; k < visited.size(); ++k)
    ASSERT_LT(compareNames(visited[k - 1]->name, visited[k]->name), 0) << k;
  // In collation order "N0" < "N1" < "N10" < "N100" < ... and "N99999" is last.
  EXPECT_EQ(first, visited.front());
  EXPECT_STREQ("N1", visited[1]->name);
  EXPECT_STREQ("N10", visited[2]->name);
  EXPECT_STREQ("N99999", visited.back()->name);
}

// The name a model of the table keeps: cut at its first NUL, control characters alike.
std::string modelName(const std::string& name) {
  std::string model = name.substr(0, name.find('\0'));
  for (char& c : model) {
    if (c >= 0x01 && c <= 0x1f)
      c = 0x01;
  }
  return model;
}

// A small seeded generator, the same on every platform: random(range) is below range.
class Random {
public:
  explicit Random(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t operator()(std::uint32_t range) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % range;
  }

private:
  std::uint32_t seed_;
};

// Names are hashed and compared a word at a time. Random names of 0 to 20 bytes over letters,
// digits, control characters and NUL, defined and looked up through rehashes, must find exactly
// the symbols a model finds: the name cut at its first NUL, control characters alike.
TEST(SymbolTable, AgreesWithAModelOnNamesOfAnyLengthAndByte) {
  const char alphabet[] = {'a', 'b', 'Z', '0', '_', '.', '\x01', '\x0d', '\x1f', ' ', '\0', '\x7f'};
  Random random(12345);
  SymbolTable table;
  std::map<std::string, std::int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    std::string name;
    const std::uint32_t length = random(21);
    for (std::uint32_t i = 0; i < length; ++i)
      name += alphabet[random(sizeof alphabet)];
    SCOPED_TRACE(::testing::PrintToString(name));
    const auto known = model.find(modelName(name));
    if (random(2) == 0) {
      const DefineResult result = table.define(name, step, SymbolKind::Fixed, 0x50, 1);
      EXPECT_EQ(known == model.end() ? DefineResult::Done : DefineResult::AlreadyFixed, result);
      model.emplace(modelName(name), step);
    }
    const Symbol* found = table.find(name);
    ASSERT_EQ(model.count(modelName(name)) != 0, found != nullptr);
    if (found != nullptr) {
      EXPECT_EQ(model[modelName(name)], found->value);
      EXPECT_EQ(modelName(name), modelName(found->name));
    }
  }
  EXPECT_EQ(model.size(), table.size());
  // The walk in order meets every name once, each after the one before in the collation.
  std::vector<const char*> names;
  table.forEachInOrder([&](Symbol& symbol) { names.push_back(symbol.name); });
  ASSERT_EQ(model.size(), names.size());
  for (std::size_t k = 1; k < names.size(); ++k)
    ASSERT_LT(compareNames(names[k - 1], names[k]), 0) << k;
}

// Pass 2 first tries the record that pass 1 defined or found next, and that record's name is
// compared in a quick way for short names. Random names as above, defined and looked up in
// pass 1, then again in pass 2 with some steps left out and others added, must give exactly the
// results of a model, whichever record pass 2 tries first.
TEST(SymbolTable, SecondPassAgreesWithAModelOnNamesOfAnyLengthAndByte) {
  const char alphabet[] = {'a', 'b', 'Z', '0', '_', '\x01', '\x1f', '\0', '\x7f'};
  Random random(777);
  struct Step {
    std::string name;
    bool define;
    std::int32_t value;
  };
  std::vector<Step> steps;
  for (int k = 0; k < 6000; ++k) {
    // Most names are six to eight characters, many of them alike but for their last ones.
    const std::uint32_t shape = random(4);
    std::string name = shape == 1 ? "ab0Z_" : "";
    const std::uint32_t length = shape == 0   ? random(13)
                                 : shape == 1 ? 1 + random(3)
                                              : 6 + random(3);
    for (std::uint32_t i = 0; i < length; ++i)
      name += alphabet[random(shape == 0 ? sizeof alphabet : 3)];
    steps.push_back({name, random(3) != 0, k});
  }

  struct Entry {
    SymbolKind kind;
    std::int32_t value;
  };
  SymbolTable table;
  std::map<std::string, Entry> model;
  auto run = [&](const Step& step, int pass) {
    SCOPED_TRACE(::testing::PrintToString(step.name) + " in pass " + std::to_string(pass));
    const auto known = model.find(modelName(step.name));
    if (step.define) {
      DefineResult expected = DefineResult::Done;
      if (known != model.end() && known->second.kind == SymbolKind::Fixed) {
        expected = pass == 1                           ? DefineResult::AlreadyFixed
                   : known->second.value == step.value ? DefineResult::Done
                                                       : DefineResult::PhaseError;
      } else {
        model[modelName(step.name)] = {SymbolKind::Fixed, step.value};
      }
      EXPECT_EQ(expected, table.define(step.name, step.value, SymbolKind::Fixed, 0x50, pass));
      return;
    }
    const SymbolTable::OperandLookup found =
        table.lookupOperand(step.name, false, static_cast<std::uint32_t>(step.value), pass);
    if (known == model.end()) {
      model[modelName(step.name)] = {SymbolKind::Undefined, step.value};
      EXPECT_EQ(SymbolKind::Undefined, found.kind);
      return;
    }
    EXPECT_EQ(known->second.kind, found.kind);
    if (found.kind != SymbolKind::Undefined) {
      EXPECT_EQ(known->second.value, found.value);
    }
  };
  for (const Step& step : steps)
    run(step, 1);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k % 7 == 3)
      continue;
    run(steps[k], 2);
    if (k % 11 == 5)
      run({steps[random(static_cast<std::uint32_t>(steps.size()))].name, false, 0}, 2);
  }
  EXPECT_EQ(model.size(), table.size());
}

TEST(SymbolTable, BodyReplacedWhileAnOldOneIsHeld) {
  SymbolTable table;
  ASSERT_EQ(DefineResult::Done, table.define("m", 0, SymbolKind::Macro, 0, 1));
  ASSERT_EQ(DefineResult::Done, table.define("plain", 0, SymbolKind::Fixed, 0, 1));
  Symbol& macro = *table.find("m");
  EXPECT_EQ(nullptr, table.body(macro));
  table.setBody(macro, std::string(5000, 'a'));
  std::shared_ptr<const std::string> held = table.body(macro);
  table.setBody(macro, " nop\n");
  ASSERT_NE(nullptr, held);
  EXPECT_EQ(std::string(5000, 'a'), *held);
  EXPECT_EQ(" nop\n", *table.body(macro));
  EXPECT_EQ(nullptr, table.body(*table.find("plain")));
}

TEST(RecordPool, RecordsStayPutAndStartZeroed) {
  struct Line {
    std::uint32_t address;
    std::uint32_t line;
  };
  RecordPool<Line, 4> pool;
  std::vector<Line*> taken;
  for (std::uint32_t i = 0; i < 10; ++i) {
    Line& record = pool.take();
    EXPECT_EQ(0u, record.address);
    EXPECT_EQ(0u, record.line);
    record.line = i;
    taken.push_back(&record);
  }
  EXPECT_EQ(10u, pool.size());
  for (std::uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(taken[i], &pool[i]);
    EXPECT_EQ(i, pool[i].line);
  }
  // The walk goes through two full blocks and the part of the third that is handed out.
  std::vector<const Line*> walked;
  pool.forEach([&](const Line& record, std::uint32_t number) {
    EXPECT_EQ(walked.size(), number);
    walked.push_back(&record);
  });
  EXPECT_EQ(std::vector<const Line*>(taken.begin(), taken.end()), walked);
}

// A large pool cuts its later blocks from huge chunks: past the first chunk the records are
// still zero when taken, stay where they are, and are walked in order.
TEST(RecordPool, LargePoolsKeepTheirRecordsAcrossChunks) {
  struct Pair {
    std::uint32_t first;
    std::uint32_t second;
  };
  RecordPool<Pair, 512> pool; // blocks of 4 KiB: 512 of them fill a chunk
  constexpr std::uint32_t count = 600 * 512 + 7;
  std::vector<Pair*> taken;
  for (std::uint32_t i = 0; i < count; ++i) {
    Pair& record = pool.take();
    ASSERT_EQ(0u, record.first | record.second) << i;
    record = {i, ~i};
    taken.push_back(&record);
  }
  std::uint32_t walked = 0;
  pool.forEach([&](const Pair& record, std::uint32_t number) {
    ASSERT_EQ(walked++, number);
    ASSERT_EQ(taken[number], &record);
    ASSERT_EQ(number, record.first);
    ASSERT_EQ(~number, record.second);
  });
  EXPECT_EQ(count, walked);
  EXPECT_EQ(taken[count - 1], &pool[count - 1]);
}

} // namespace
} // namespace zelk
