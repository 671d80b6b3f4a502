// ZELK with the tools around it, the real ones from Debian: GNU make reading the dependency
// file. A test whose tool is not installed says so and is skipped (.ci/run installs them).
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// Gives the files the modification time of a moment seconds ago, so that make's comparisons
// never meet a file from the future.
void setAge(const test::TempDir& dir, const std::vector<std::string>& names, int seconds) {
  fs::file_time_type moment = fs::file_time_type::clock::now() - std::chrono::seconds(seconds);
  for (const std::string& name : names)
    fs::last_write_time(dir / name, moment);
}

// A run of make in dir; whether it ran zelk shows in its echo of the recipe.
struct MakeRun {
  int exitCode;
  bool assembled;
  std::string output;
};

MakeRun make(const test::TempDir& dir) {
  test::Process run = test::runProgram({"make", "--no-print-directory"}, dir.path());
  return {run.exitCode, run.out.find("--deps") != std::string::npos, run.out + run.err};
}

TEST(Make, RebuildsWhatAnIncludeChangesAndGoesOnWhenOneIsDeleted) {
  test::TempDir dir;
  dir.write("Makefile", std::string("prog.s19: prog.zlk\n\t") + ZELK_BINARY +
                            " -q -s --deps prog.d prog.zlk\n-include prog.d\n");
  dir.write("prog.zlk", " include \"my defs.zlk\"\n include \"data.bin\"\n db value\n");
  dir.write("my defs.zlk", "value equ 1\n");
  dir.write("data.bin", "\x02");
  MakeRun first = make(dir);
  if (first.exitCode == -1)
    GTEST_SKIP() << "make is not installed (Debian: make); the dependency file was not tried";
  ASSERT_EQ(0, first.exitCode) << first.output;
  ASSERT_TRUE(first.assembled) << first.output;
  EXPECT_EQ("S10500000201F7\n", dir.read("prog.s19").substr(0, 15));

  const std::vector<std::string> sources = {"prog.zlk", "my defs.zlk", "data.bin"};
  const std::vector<std::string> outputs = {"prog.s19", "prog.lst", "prog.d"};
  setAge(dir, sources, 100);
  setAge(dir, outputs, 50);
  MakeRun untouched = make(dir);
  EXPECT_EQ(0, untouched.exitCode);
  EXPECT_FALSE(untouched.assembled) << untouched.output;

  // An included source file, with a blank in its name, and an included object file.
  for (const char* changed : {"my defs.zlk", "data.bin"}) {
    SCOPED_TRACE(changed);
    setAge(dir, sources, 100);
    setAge(dir, outputs, 50);
    setAge(dir, {changed}, 10);
    MakeRun rebuilt = make(dir);
    EXPECT_EQ(0, rebuilt.exitCode) << rebuilt.output;
    EXPECT_TRUE(rebuilt.assembled) << rebuilt.output;
  }

  // The include is deleted from the source and from the disk: its empty rule keeps make going.
  // (The outputs are made older first: written in the same tick of the file system's clock,
  // the edited source would not look newer.)
  setAge(dir, outputs, 50);
  dir.write("prog.zlk", " include \"data.bin\"\n db 7\n");
  fs::remove(dir / "my defs.zlk");
  MakeRun afterDeletion = make(dir);
  EXPECT_EQ(0, afterDeletion.exitCode) << afterDeletion.output;
  EXPECT_TRUE(afterDeletion.assembled);
  EXPECT_THAT(afterDeletion.output, Not(HasSubstr("No rule")));
  EXPECT_THAT(dir.read("prog.d"), Not(HasSubstr("defs")));

  // A run that fails leaves no rule that calls the object up to date: make tries again.
  setAge(dir, outputs, 50);
  dir.write("prog.zlk", " include \"data.bin\"\n foo\n");
  EXPECT_NE(0, make(dir).exitCode);
  MakeRun again = make(dir);
  EXPECT_NE(0, again.exitCode);
  EXPECT_TRUE(again.assembled) << again.output;
}

} // namespace
} // namespace zelk
