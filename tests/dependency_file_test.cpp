// The make dependency file (--deps, --deps-target): its rule, make's escapes, and when it is
// written.
#include "support.h"

#include "driver/dependency_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::runInMemory;

TEST(DependencyFile, NamesAreEscapedAsMakeReadsThem) {
  struct Case {
    const char* name;
    const char* prerequisite; // nullptr: make cannot read it
    const char* target;
  };
  const Case cases[] = {
      {"prog.zlk", "prog.zlk", "prog.zlk"},
      {"my prog.zlk", "my\\ prog.zlk", "my\\ prog.zlk"},
      {"tab\there", nullptr, nullptr},
      {"price$5.zlk", "price$$5.zlk", "price$$5.zlk"},
      {"no#1.zlk", "no\\#1.zlk", "no\\#1.zlk"},
      {"dir\\ x", "dir\\\\\\ x", "dir\\\\\\ x"},
      {"two\\\\ x", "two\\\\\\\\\\ x", "two\\\\\\\\\\ x"},
      {"dos\\path.zlk", "dos\\path.zlk", "dos\\path.zlk"},
      {"c:defs.zlk", "c\\:defs.zlk", "c\\:defs.zlk"},
      {"50%.zlk", "50%.zlk", "50\\%.zlk"},
      {"a\\#b", "a\\\\\\#b", "a\\\\\\#b"},
      {"a;b", nullptr, nullptr},
      {"a=b", nullptr, nullptr},
      {"two\nlines", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (RulePlace place : {RulePlace::Prerequisite, RulePlace::Target}) {
      const char* expected = place == RulePlace::Target ? c.target : c.prerequisite;
      std::optional<std::string> escaped = makeEscaped(c.name, place);
      EXPECT_EQ(expected != nullptr, escaped.has_value());
      if (expected != nullptr && escaped) {
        EXPECT_EQ(expected, *escaped);
      }
    }
  }
}

TEST(DependencyFile, ARuleWithAnEmptyRuleForEachIncludedFile) {
  std::string error;
  EXPECT_EQ("prog.s19 prog.lst: prog.zlk \\\n defs.zlk \\\n my\\ data.bin \\\n 5%.bin\n"
            "\ndefs.zlk:\n\nmy\\ data.bin:\n\n5\\%.bin:\n",
            dependencyRule({"prog.s19", "prog.lst"}, "prog.zlk",
                           {"defs.zlk", "my data.bin", "defs.zlk", "prog.zlk", "5%.bin"}, error));
  EXPECT_EQ("out: prog.zlk\n", dependencyRule({"out"}, "prog.zlk", {}, error));
  EXPECT_EQ(std::nullopt, dependencyRule({"out"}, "prog.zlk", {"a;b.zlk"}, error));
  EXPECT_EQ("a;b.zlk", error);
}

// A name that make has no way to read is refused with a message, and the run fails with no
// rule written (before, the rule stopped make or misled it).
TEST(DependencyFile, ANameMakeCannotReadFailsTheRun) {
  for (const char* include : {"semi;colon.zlk", "x=1.zlk", "tab\tx.zlk"}) {
    SCOPED_TRACE(include);
    test::Result r = runInMemory(
        {"-q", "--deps=prog.d", "prog.zlk"},
        {{"prog.zlk", std::string(" include \"") + include + "\"\n"}, {include, " nop\n"}});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_THAT(r.console, ::testing::HasSubstr(std::string("Can't write the name ") + include +
                                                " into the make rule of prog.d.\n"));
    EXPECT_EQ(0u, r.host.files.count("prog.d"));
    EXPECT_EQ(0u, r.host.files.count("prog.bin"));
  }
}

// main.zlk includes lib/a.zlk (found next to main.zlk), which includes an object file and
// b.zlk, which includes "my data.hex" and lib/a.zlk's sibling c.zlk: three deep, with an
// object file, a blank and a file named twice.
TEST(DependencyFile, AWholeRunNamesEveryFileIncludeOpened) {
  const std::map<std::string, std::string> files = {
      {"src/main.zlk", " include \"lib/a.zlk\"\n include \"lib/c.zlk\"\n"},
      {"src/lib/a.zlk", " include \"code.bin\"\n include \"b.zlk\"\n"},
      {"src/lib/code.bin", "\x01"},
      {"src/lib/b.zlk", " include \"my data.hex\"\n include \"c.zlk\"\n"},
      {"src/lib/my data.hex", ":0100000002FD\n"},
      {"src/lib/c.zlk", " nop\n"},
  };
  test::Result r = runInMemory({"-q", "-s", "-g", "--deps", "out/main.d", "src/main.zlk"}, files);
  ASSERT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ("src/main.s19 src/main.lst src/main.dbg: src/main.zlk \\\n"
            " src/lib/a.zlk \\\n src/lib/code.bin \\\n src/lib/b.zlk \\\n"
            " src/lib/my\\ data.hex \\\n src/lib/c.zlk\n"
            "\nsrc/lib/a.zlk:\n\nsrc/lib/code.bin:\n\nsrc/lib/b.zlk:\n"
            "\nsrc/lib/my\\ data.hex:\n\nsrc/lib/c.zlk:\n",
            r.file("out/main.d"));
}

TEST(DependencyFile, TargetsAreTheOutputsWrittenOrThoseNamed) {
  struct Case {
    std::vector<std::string> options;
    std::string rule;
  };
  const Case cases[] = {
      {{"--deps=prog.d"}, "prog.bin prog.lst: prog.zlk\n"},
      {{"--deps=prog.d", "-onul", "-l-"}, ": prog.zlk\n"},
      {{"--deps=prog.d", "-oOut Dir/x.s19", "-lx#1.lst"}, "Out\\ Dir/x.s19 x\\#1.lst: prog.zlk\n"},
      {{"--deps=prog.d", "--deps-target", "$(OBJ)", "--deps-target=all"}, "$(OBJ) all: prog.zlk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", "Prog.zlk"});
    test::Result r = runInMemory(arguments, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.rule, r.file("prog.d"));
  }
}

// A failed run leaves an earlier rule as it was and writes none where there was none; a rule
// that would replace the source, another output or an included file is refused, and then the
// object is not put in place either.
TEST(DependencyFile, OnlyARunThatSucceedsWritesIt) {
  test::Result failed = runInMemory({"-q", "--deps", "prog.d", "prog.zlk"},
                                    {{"prog.zlk", " include \"defs.zlk\"\n foo\n"},
                                     {"defs.zlk", "\n"},
                                     {"prog.d", "earlier rule\n"}});
  EXPECT_EQ(3, failed.exitCode);
  EXPECT_EQ("earlier rule\n", failed.file("prog.d"));
  test::Result none = runInMemory({"-q", "--deps", "prog.d", "prog.zlk"}, {{"prog.zlk", " foo\n"}});
  EXPECT_EQ(0u, none.host.files.count("prog.d"));

  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case refused[] = {
      {{"--deps", "prog.zlk"}, "Can't create output file prog.zlk.\n"},
      {{"--deps", "prog.d", "-lprog.d"}, "Can't create output file prog.d.\n"},
      {{"--deps", "defs.zlk"}, "Can't create output file defs.zlk.\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", "prog.zlk"});
    test::Result r = runInMemory(
        arguments, {{"prog.zlk", " include \"defs.zlk\"\n db 1\n"}, {"defs.zlk", "\n"}});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_THAT(r.console, ::testing::EndsWith(c.message));
    EXPECT_EQ(0u, r.host.files.count("prog.bin"));
    EXPECT_EQ(" include \"defs.zlk\"\n db 1\n", r.file("prog.zlk"));
    EXPECT_EQ("\n", r.file("defs.zlk"));
  }

  MemoryHost host;
  host.files["prog.zlk"] = " nop\n";
  host.uncreatable.insert("prog.d");
  EXPECT_EQ(2, runAssembler(host, {"-q", "--deps", "prog.d", "prog.zlk"}));
  EXPECT_EQ("Can't create output file prog.d.\n", host.out);
  EXPECT_EQ(0u, host.files.count("prog.bin"));
}

} // namespace
} // namespace zelk
