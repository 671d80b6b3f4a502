// Warnings (-W, --warnings): opt-in, each turned on and off by its name, shown in the GNU form
// as "warning: ... [-Wname]", never failing a run unless --warnings=error makes them errors.
#include "support.h"

#include "core/warnings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;
using ::testing::HasSubstr;

// The names of the warnings a run gave, in order, from the GNU form's "[-Wname]".
std::vector<std::string> warningsGiven(const std::string& progress) {
  std::vector<std::string> names;
  for (std::size_t at = progress.find("[-W"); at != std::string::npos;
       at = progress.find("[-W", at + 1))
    names.push_back(progress.substr(at + 3, progress.find(']', at) - at - 3));
  return names;
}

const std::string ldoff = "ldoff macro\n ldaa \\1,x\n endm\n";

// Each warning: a source that raises it, and one that looks like it and must not.
TEST(Warnings, EachRaisesOnItsCaseAndNotOnItsLookAlike) {
  struct Case {
    const char* name;
    std::string raises;
    std::string lookAlike;
  };
  const Case cases[] = {
      {"macro-comment", ldoff + " ldoff 5 ; 6th byte\n",
       // A ';' inside quotes, and a comment on an instruction's line.
       "put macro\n fcc \\1\n endm\n put \"a;b\"\n nop ; a comment\n"},
      {"reserve-below-code", " org 0\n rmb 16\n org $e000\n nop\n",
       // Reserved above the code, or in the bss segment, which writes nothing.
       " org $e000\n nop\n rmb 16\n bss\n org 0\n rmb 16\n"},
      {"unused-label", "start nop\nspare nop\n bra start\n",
       // Used by a branch, an equate (a constant a library may offer), a label in a macro.
       "start nop\n bra start\nport equ $8000\nm macro\nhere\\? nop\n endm\n m\n"},
      {"shortened-jump", "start nop\n jmp start\n jsr start\n",
       // Far away, or written short.
       "start nop\n jmp $9000\n bra start\n bsr start\n"},
      {"truncated", " ldaa <$1234\n",
       // A forced direct form on the direct page, a plain extended address.
       " ldaa <$12\n ldaa $1234\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> options = {"-q", "--diagnostics=gnu",
                                              std::string("-W") + c.name};
    test::Result raised = assemble(c.raises, options);
    EXPECT_EQ(0, raised.exitCode) << raised.progress;
    ASSERT_FALSE(warningsGiven(raised.progress).empty()) << raised.progress;
    for (const std::string& given : warningsGiven(raised.progress))
      EXPECT_EQ(c.name, given);
    test::Result quiet = assemble(c.lookAlike, options);
    EXPECT_EQ(0, quiet.exitCode) << quiet.progress;
    EXPECT_EQ("", quiet.progress);
  }
}

TEST(Warnings, NamesTheSubjectAtItsPlace) {
  test::Result r = assemble(ldoff + " org $e000\n ldoff 5 ; 6th byte\nspare nop\n org 0\n rmb 16\n",
                            {"-q", "--diagnostics=gnu", "-W"});
  EXPECT_EQ("prog.zlk:5:10: warning: '; 6th byte' joins the last argument of macro 'ldoff': a "
            "macro call has no comment field [-Wmacro-comment]\n"
            " ldoff 5 ; 6th byte\n"
            "         ^~~~~~~~~~\n"
            "prog.zlk:8:1: warning: reserving 16 bytes writes zeros at $0000, below the code at "
            "$e000, and the object holds them; reserve RAM in the bss segment "
            "[-Wreserve-below-code]\n"
            " rmb 16\n"
            "^\n"
            "prog.zlk:6:1: warning: label 'spare' defined and never used [-Wunused-label]\n"
            "spare nop\n"
            "^~~~~\n",
            r.progress);
  // The classic form, on the console and in the listing, names the warning too.
  test::Result classic = assemble(" ldaa <$1234\n", {"-q", "-W"});
  EXPECT_EQ("1: ldaa <$1234\n\"prog.zlk\",1 : Warning: address $1234 cut to $34 to fit the "
            "direct form [-Wtruncated].\n",
            classic.console);
  EXPECT_THAT(classic.listing(), HasSubstr(classic.console));
}

// Which warnings each form of the options gives on a source that raises every one.
TEST(Warnings, OptionsChooseTheWarnings) {
  const std::string source =
      ldoff + "start nop\n ldoff 5 ; c\n jmp start\n ldaa <$1234\nspare nop\n";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> given;
  };
  const std::vector<std::string> usual = {"macro-comment", "truncated", "unused-label"};
  const std::vector<std::string> all = {"macro-comment", "shortened-jump", "truncated",
                                        "unused-label"};
  const Case cases[] = {
      {{}, {}},
      {{"-W"}, usual},
      {{"--warnings"}, usual},
      {{"-W=all"}, all},
      {{"-Wall"}, all},
      {{"--warnings=all"}, all},
      {{"-Wtruncated"}, {"truncated"}},
      {{"--warnings=truncated,shortened-jump"}, {"shortened-jump", "truncated"}},
      {{"-Wno-unused-label"}, {"macro-comment", "truncated"}},
      {{"-W=all", "-Wno-shortened-jump"}, usual},
      {{"--warnings=all,none"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> options = c.options;
    options.insert(options.begin(), {"-q", "--diagnostics=gnu"});
    test::Result r = assemble(source, options);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(c.given, warningsGiven(r.progress));
  }
}

TEST(Warnings, AsErrorsTheyFailTheRun) {
  for (const char* option : {"--warnings=error", "-Werror", "-W=truncated,error"}) {
    SCOPED_TRACE(option);
    test::Result r = assemble(" ldaa <$1234\n", {"-q", "--diagnostics=gnu", option});
    EXPECT_EQ(3, r.exitCode);
    EXPECT_THAT(r.progress, HasSubstr("prog.zlk:1:7: error: address $1234 cut to $34 to fit the "
                                      "direct form [-Werror=truncated]\n"));
    EXPECT_EQ("1 error in pass 2.\n", r.console);
  }
  test::Result bad = assemble(" nop\n", {"-q", "-Wbogus"});
  EXPECT_EQ(1, bad.exitCode);
  EXPECT_THAT(bad.console, HasSubstr("Invalid value in option -Wbogus.\n"));
}

TEST(Warnings, HelpListsEveryWarning) {
  test::Result help = test::runInMemory({"--help"});
  for (const WarningRow& row : warningTable) {
    std::string listed(row.name);
    listed += ' ';
    EXPECT_THAT(help.console, HasSubstr(listed));
  }
}

} // namespace
} // namespace zelk
