// The real zelk-sim at a real terminal (tmux) on the monitor example, and its coverage read by
// lcov's genhtml.

#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

void copyExamples(const test::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(ZELK_SOURCE_DIR "/examples"))
    if (entry.is_regular_file())
      std::filesystem::copy(entry.path(), dir / entry.path().filename().string());
}

bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// genhtml, the report maker of lcov, reads the tracefile of an example.
TEST(SimTerminal, GenhtmlMakesAReport) {
  if (!haveProgram("genhtml"))
    GTEST_SKIP() << "genhtml (Debian's lcov) is not installed";
  test::TempDir dir;
  copyExamples(dir);
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "hello.zlk"}, dir.path()).exitCode);
  test::Process run = test::runProgram({ZELK_SIM_BINARY, "--acia", "0x8000", "--dbg", "hello.dbg",
                                        "--until", "done", "--coverage", "hello.s19"},
                                       dir.path(), {}, "/dev/null");
  ASSERT_EQ(0, run.exitCode) << run.err;
  test::Process report =
      test::runProgram({"genhtml", "-q", "hello.info", "-o", "report"}, dir.path());
  EXPECT_EQ(0, report.exitCode) << report.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "report/index.html"));
  // Every line of the greeting ran but done's, which --until stops before.
  EXPECT_THAT(run.out, HasSubstr("Hello, world!"));
  test::Process summary = test::runProgram({"lcov", "--summary", "hello.info"}, dir.path());
  EXPECT_THAT(summary.out + summary.err, HasSubstr("lines......: 93.3% (14 of 15 lines)"));
}

// --- At a real terminal --------------------------------------------------------------------

// zelk-sim in a tmux server of its own (not the user's): keys sent, the screen read.
class TmuxSession {
public:
  TmuxSession(const std::string& directory, const std::string& command)
      : name_("zelk-sim-test-" + std::to_string(::getpid())) {
    run("tmux -L " + name_ + " kill-server 2>/dev/null");
    started_ = run("tmux -L " + name_ + " new-session -d -s " + name_ + " -x 120 -y 50 \"cd '" +
                   directory + "' && " + command + "; echo EXIT=\\$?; sleep 60\"") == 0;
  }
  ~TmuxSession() { run("tmux -L " + name_ + " kill-server 2>/dev/null"); }
  bool started() const { return started_; }

  /// Sends keys as tmux names them ("Enter", "C-c") or as literal text.
  void keys(const std::string& text, bool literal = false) {
    run("tmux -L " + name_ + " send-keys -t " + name_ + (literal ? " -l '" : " '") + text + "'");
  }
  /// Types a command at the debugger's prompt.
  void command(const std::string& text) {
    keys(text, true);
    keys("Enter");
  }
  std::string screen() {
    std::string text;
    test::Process capture = test::runProgram(
        {"tmux", "-L", name_, "capture-pane", "-p", "-S", "-200", "-t", name_}, ".");
    return capture.out;
  }
  /// Waits until the screen shows text count times in all; false after ten seconds.
  bool waitFor(const std::string& text, int count = 1) {
    for (int tries = 0; tries < 200; ++tries) {
      std::string shown = screen();
      int found = 0;
      for (std::size_t at = shown.find(text); at != std::string::npos;
           at = shown.find(text, at + 1))
        ++found;
      if (found >= count)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  static int run(const std::string& command) { return std::system(command.c_str()); }
  std::string name_;
  bool started_ = false;
};

// The monitor at the terminal: keys reach it raw (echoed once, by the monitor), breakpoints at
// labels, a step into and over a call, a finish that waits for a key, a register set and a
// watchpoint that changes what the program does, Ctrl-C and the escape key and back.
TEST(SimTerminal, TheMonitorAtARealTerminal) {
  if (!haveProgram("tmux"))
    GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  copyExamples(dir);
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "monitor.zlk"}, dir.path()).exitCode);
  TmuxSession tmux(dir.path(), std::string("'") + ZELK_SIM_BINARY +
                                   "' --debug --acia 0x8000 --dbg monitor.dbg monitor.s19");
  ASSERT_TRUE(tmux.started());
  const std::string prompt = "(zelk-sim)"; // the screen keeps no trailing blank
  int prompts = 1;
  auto command = [&](const std::string& text) {
    ASSERT_TRUE(tmux.waitFor(prompt, prompts)) << tmux.screen();
    tmux.command(text);
    ++prompts;
  };
  command("break command");
  command("c");
  ASSERT_TRUE(tmux.waitFor("Breakpoint 1, $f899 in command (monitor.zlk:165)")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("ZELK 6800 monitor"));
  command("next");
  command("next");
  command("next"); // over the call of puts, which prints the prompt
  ASSERT_TRUE(tmux.waitFor(">\n$f8a2 in command+9 (monitor.zlk:168)")) << tmux.screen();
  command("step");
  ASSERT_TRUE(tmux.waitFor("$f800 in getc (monitor.zlk:55)")) << tmux.screen();
  command("finish");
  ASSERT_TRUE(tmux.waitFor("Run till exit from $f800 in getc")) << tmux.screen();
  tmux.keys("x", true); // the key the program waits for; not echoed by the terminal
  ASSERT_TRUE(tmux.waitFor("\nx\n$f8a5 in command+12 (monitor.zlk:169)")) << tmux.screen();
  command("set a = $44"); // as if D had been typed: the dump command
  command("watch addr");
  command("c");
  ASSERT_TRUE(tmux.waitFor("Hardware watchpoint 2: $0060")) << tmux.screen();
  tmux.keys("00", true);
  ASSERT_TRUE(tmux.waitFor("Old value = $")) << tmux.screen();
  command("set *addr = $f8"); // the dump starts at $f8xx instead
  command("delete");
  command("c");
  tmux.keys("00", true);
  ASSERT_TRUE(tmux.waitFor("F800 B6 80 00 85 01 27 F9")) << tmux.screen();
  // Ctrl-C stops the waiting monitor; continue goes back to it, and the escape key stops it.
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("Program stopped.")) << tmux.screen();
  command("bt");
  // Ctrl-C at the prompt drops the line being typed and asks again.
  ASSERT_TRUE(tmux.waitFor(prompt, prompts)) << tmux.screen();
  tmux.keys("brea", true);
  tmux.keys("C-c");
  ++prompts;
  command("c");
  tmux.keys("D0070", true);
  ASSERT_TRUE(tmux.waitFor("\nD 0070\n0070 00 ")) << tmux.screen();
  tmux.keys("C-]");
  ASSERT_TRUE(tmux.waitFor("Program stopped.", 2)) << tmux.screen();
  command("quit");
  ASSERT_TRUE(tmux.waitFor("EXIT=0")) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_THAT(screen, HasSubstr("stop: stopped in the debugger at $f8"));
  // Each key shows once: the monitor's echo, not the terminal's as well.
  EXPECT_THAT(screen, Not(HasSubstr("DD 0070")));
  EXPECT_THAT(screen, Not(HasSubstr("xx")));
}

// A plain run at the terminal (no --debug): the echo example gets the keys raw and Enter as a
// carriage return, so that what follows it overwrites the line; Ctrl-C reaches the debugger,
// continue goes back to the program, quit ends the run with the report.
TEST(SimTerminal, APlainRunIsTheBoardsTerminal) {
  if (!haveProgram("tmux"))
    GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  copyExamples(dir);
  std::filesystem::create_directories(dir / "lib");
  std::filesystem::copy(ZELK_SOURCE_DIR "/examples/lib/m6800.inc", dir / "lib/m6800.inc");
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "-Ilib", "echo.zlk"}, dir.path()).exitCode);
  TmuxSession tmux(dir.path(),
                   std::string("'") + ZELK_SIM_BINARY + "' --acia 0x8004 --dbg echo.dbg echo.s19");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.waitFor("ZELK echo")) << tmux.screen();
  tmux.keys("abc", true);
  ASSERT_TRUE(tmux.waitFor("\nabc")) << tmux.screen();
  tmux.keys("Enter");
  tmux.keys("xy", true);
  // The carriage return took the cursor back: xy stands over ab; no line feed, no second echo.
  ASSERT_TRUE(tmux.waitFor("\nxyc")) << tmux.screen();
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("Program stopped.")) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("(zelk-sim)")) << tmux.screen();
  tmux.command("c");
  tmux.keys("z", true);
  ASSERT_TRUE(tmux.waitFor("\nz")) << tmux.screen();
  tmux.keys("C-c");
  ASSERT_TRUE(tmux.waitFor("Program stopped.", 2)) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("(zelk-sim)", 2)) << tmux.screen();
  tmux.command("quit");
  ASSERT_TRUE(tmux.waitFor("EXIT=0")) << tmux.screen();
  EXPECT_THAT(tmux.screen(), HasSubstr("stop: stopped in the debugger at $e"));
}

} // namespace
} // namespace zelk
