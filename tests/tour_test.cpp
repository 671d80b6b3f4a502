// The README's tour, typed into a real terminal (tmux) in a copy of the source tree's examples:
// what it leaves behind is ignored by git and by the tests that read the examples.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace zelk {
namespace {

namespace fs = std::filesystem;

using test::readFile;

// The commands of the README's tour: its "    $ " lines.
std::vector<std::string> tourCommands() {
  std::istringstream readme(readFile(fs::path(ZELK_SOURCE_DIR) / "README.md"));
  std::vector<std::string> commands;
  bool inTour = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("## ", 0) == 0)
      inTour = line.find("tour") != std::string::npos;
    if (inTour && line.rfind("    $ ", 0) == 0)
      commands.push_back(line.substr(6));
  }
  return commands;
}

bool haveProgram(const char* name) {
  return test::runProgram({"sh", "-c", std::string("command -v ") + name}, ".").exitCode == 0;
}

TEST(Tour, LeavesNothingForGitOrTheTestsToTrip) {
  if (!haveProgram("tmux") || !haveProgram("git"))
    GTEST_SKIP() << "tmux or git is not installed";
  const std::vector<std::string> commands = tourCommands();
  ASSERT_GE(commands.size(), 4u);
  test::TempDir tree;
  fs::copy(fs::path(ZELK_SOURCE_DIR) / "examples", tree / "examples", fs::copy_options::recursive);
  fs::copy_file(fs::path(ZELK_SOURCE_DIR) / ".gitignore", tree / ".gitignore");
  const std::vector<std::string> git = {"git", "-c", "user.name=t", "-c", "user.email=t@t"};
  auto runGit = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), git.begin(), git.end());
    return test::runProgram(arguments, tree.path());
  };
  ASSERT_EQ(0, runGit({"init", "-q"}).exitCode);
  ASSERT_EQ(0, runGit({"add", "-A"}).exitCode);
  ASSERT_EQ(0, runGit({"commit", "-q", "-m", "tree"}).exitCode);
  const std::map<std::string, std::string> before = test::sourceFilesIn(tree / "examples");

  // The tour, typed at a shell in examples/, with the built programs on the PATH.
  const std::string socket = "zelk-tour-" + std::to_string(::getpid());
  const std::vector<std::string> tmux = {"tmux", "-L", socket, "-f", "/dev/null"};
  auto runTmux = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tmux.begin(), tmux.end());
    return test::runProgram(arguments, tree.path());
  };
  // The server that new-session starts keeps the files it was given: none of the test's pipes.
  std::string start;
  for (const std::string& word : tmux)
    start += word + " ";
  start +=
      "new-session -d -x 160 -y 50 -c '" + (tree / "examples") + "' sh </dev/null >/dev/null 2>&1";
  ASSERT_EQ(0, test::runProgram({"sh", "-c", start}, tree.path()).exitCode);
  std::string typed = "PATH=" + std::string(ZELK_BUILD_DIR) + ":$PATH; ";
  for (const std::string& command : commands)
    typed += command + "; ";
  typed += "echo TOUR''-DONE";
  runTmux({"send-keys", "-l", typed});
  runTmux({"send-keys", "Enter"});
  std::string screen;
  for (int wait = 0; wait < 200 && screen.find("TOUR-DONE") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = runTmux({"capture-pane", "-p", "-S", "-1000"}).out;
  }
  runTmux({"kill-server"});
  ASSERT_THAT(screen, ::testing::HasSubstr("TOUR-DONE"));
  ASSERT_TRUE(fs::exists(tree / "examples/monitor.s19")) << screen;
  ASSERT_TRUE(fs::exists(tree / "examples/hello.dbg")) << screen;

  // git shows nothing new, and the tests that read the examples read the same sources.
  EXPECT_EQ("", runGit({"status", "--porcelain"}).out);
  EXPECT_EQ(before, test::sourceFilesIn(tree / "examples"));
}

} // namespace
} // namespace zelk
