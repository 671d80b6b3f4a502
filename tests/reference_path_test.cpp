// The shortcuts against the reference path: every run is made twice, once with the shortcuts and
// once on the general path alone, and both must leave the same exit code, console, progress and
// files, byte for byte. Only a build with ZELK_PATH_SWITCH (make test-sanitize, the fuzz build)
// lets a run choose; in the others these tests are skipped, and tests/compare_builds.sh compares
// the programs of a normal build and one with ZELK_REFERENCE_PATHS instead.

#include "fuzz_case.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelk {
namespace {

const std::string sourceDir = ZELK_SOURCE_DIR;

using Files = std::map<std::string, std::string>;

using test::readFile;

// Every file under directory, by its name relative to it; subdirectories are noted in host.
void addTree(const std::string& directory, Files& files, MemoryHost& host) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).generic_string();
    if (name.rfind("expected", 0) == 0)
      continue;
    if (entry.is_directory())
      host.directories.insert(name);
    else
      files[name] = readFile(entry.path());
  }
}

// The first difference between the runs, or "" when they left the same bytes.
std::string difference(const test::Result& shortcuts, const test::Result& reference) {
  if (shortcuts.exitCode != reference.exitCode)
    return "exit code " + std::to_string(shortcuts.exitCode) + " against " +
           std::to_string(reference.exitCode);
  if (shortcuts.console != reference.console)
    return "console:\n" + shortcuts.console + "\nagainst\n" + reference.console;
  if (shortcuts.progress != reference.progress)
    return "progress";
  for (const auto& [name, content] : shortcuts.host.files) {
    auto other = reference.host.files.find(name);
    if (other == reference.host.files.end())
      return "only with the shortcuts: " + name;
    if (other->second != content)
      return "file " + name + ":\n" + content + "\nagainst\n" + other->second;
  }
  if (shortcuts.host.files.size() != reference.host.files.size())
    return "only on the reference path: a file";
  return "";
}

// Runs arguments on files both ways and expects the same outcome.
void expectSameBothWays(const std::vector<std::string>& arguments, const Files& files,
                        const std::set<std::string>& directories = {}) {
  test::Result runs[2];
  const Paths paths[2] = {Paths::Shortcuts, Paths::Reference};
  for (int i = 0; i < 2; ++i) {
    runs[i].host.directories = directories;
    runs[i].host.files = files;
    runs[i].exitCode = runAssembler(runs[i].host, arguments, paths[i]);
    runs[i].console = runs[i].host.out;
    runs[i].progress = runs[i].host.err;
  }
  // Every run prints at least its sign-on line or a usage message.
  EXPECT_NE("", runs[0].console);
  EXPECT_EQ("", difference(runs[0], runs[1]));
}

const std::vector<std::vector<std::string>> optionSets = {
    {"-l", "-c", "-m", "-t", "-u", "-g"},       {"-p", "-s"},
    {"-s2", "-w132", "-h30", "-l", "-i", "-n"}, {"-z", "-u", "-v"},
    {"-x", "-c", "-l", "-s", "-w200"},
};

constexpr const char* withoutTheSwitch = "a run chooses its paths only with ZELK_PATH_SWITCH";

TEST(ReferencePath, ProgramsAndExamplesLeaveTheSameBytes) {
  if (!pathSwitchBuild)
    GTEST_SKIP() << withoutTheSwitch;
  for (const char* directory : {"/examples", "/tests/programs"}) {
    Files files;
    MemoryHost host;
    addTree(sourceDir + directory, files, host);
    for (const auto& [name, content] : files) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".zlk")
        continue;
      for (std::vector<std::string> arguments : optionSets) {
        arguments.insert(arguments.begin(), "-Ilib");
        arguments.push_back(name);
        SCOPED_TRACE(name + " " + arguments.front() + " ...");
        expectSameBothWays(arguments, files, host.directories);
      }
    }
  }
}

// Sources at the edges of the shortcuts: where they must give up, and where the general path
// meets what they would have read.
TEST(ReferencePath, EdgesOfTheShortcutsLeaveTheSameBytes) {
  if (!pathSwitchBuild)
    GTEST_SKIP() << withoutTheSwitch;
  const std::string longName(40, 'n');
  const std::string nearLineEnd = std::string(200, ' ') + "ldaa  " + longName + "\n";
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> options;
  } cases[] = {
      {"equates and labels",
       "a equ 1\nb\tequ\ta+1\nc: equ 3\nd  set 4\ne = 5\nf\nstart ldaa #a\n",
       {}},
      {"names near the end of the line", nearLineEnd + longName + " equ 2\n", {}},
      {"a line of 251 characters and more",
       std::string(300, 'x') + "\n" + "l" + std::string(249, ' ') + "equ 1\n",
       {}},
      {"case folded", " LDAA #1\n LDAA 1,X\n lda HI $1234\n X nop\n", {"-i"}},
      {"keywords in structures",
       " struct s\n db a\n dw b\n ds c, 3\n align 4\n dd d\n label e\n end struct\n ldaa a,x\n",
       {}},
      {"keyword misplaced in a structure", " struct t\n db hi\n end struct\n", {}},
      {"empty and comment lines", "\n* star\n; semi\n  * indented star\n\t\n nop\n", {"-l"}},
      {"listing switched", " nolist\n\n* c\n list\n\n nop\n", {"-l", "-p"}},
      {"macros",
       " macro\nm macro a,b\n local l\nl ldaa #a+b\n endm\n m 1,2\n m (3,4),5\n",
       {"-l", "-m"}},
      {"macro lines of 251 characters and more, parameters and control bytes at chunk edges",
       "m macro a\n fcb " + std::string(231, '1') + "\n fcb " + std::string(232, '2') + "\n fcb " +
           std::string(300, '3') + "\n" + " ldaa #\\1" + std::string(9, ' ') +
           "\\1\r\n fcb 1,\\0,\\?\t\\9\n endm\n m 7\n m " + std::string(240, '8') + "\n",
       {"-l", "-m"}},
      {"direct operand errors", " ldaa #5 6\n ldaa #1/0\n ldaa fwd/0\nfwd nop\n ldab ,x\n", {}},
      {"long operands", " fcb 1+2*3-4/2%3,(1+(2+(3+4))),-1,!0,~0,$ff&$0f|$30^1\n", {}},
      {"deep parentheses", " fcb " + std::string(48, '(') + "1" + std::string(48, ')') + "\n", {}},
      {"forward references and phase errors",
       " ldaa fwd\n ldx #later\nfwd equ 5\n if fwd-5\n nop\n endif\nlater bra fwd\n",
       {}},
      {"variables reassigned", "v set 1\n ldaa #v\nv set 2\n ldaa #v\n", {}},
      {"names longer than a symbol row", longName + longName + " equ 1\n", {"-t"}},
      {"wide and narrow pages", " title " + std::string(190, 't') + "\n nop\n", {"-l", "-w200"}},
      {"narrow page", " nop\n", {"-l", "-w60", "-h0"}},
      {"many cycles", " nop 50\n nop 200\n", {"-l", "-c"}},
      {"control bytes", " nop\r\n\f ldaa #1\x1a nop\n", {}},
      {"undefined in pass 2", " ldaa undefined\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("prog.zlk");
    expectSameBothWays(arguments, {{"prog.zlk", c.source}});
  }
}

// The inputs the fuzz target keeps, each as the whole run it stands for.
TEST(ReferencePath, FuzzCorpusLeavesTheSameBytes) {
  if (!pathSwitchBuild)
    GTEST_SKIP() << withoutTheSwitch;
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir + "/fuzz/corpus")) {
    const std::string input = readFile(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    const fuzz::Case c =
        fuzz::makeCase(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    fuzz::Outcome outcomes[2];
    if (!fuzz::runCase(c, outcomes[0], {}, Paths::Shortcuts) ||
        !fuzz::runCase(c, outcomes[1], {}, Paths::Reference))
      continue;
    ++cases;
    EXPECT_EQ(outcomes[0].exitCode, outcomes[1].exitCode);
    EXPECT_EQ(outcomes[0].out, outcomes[1].out);
    EXPECT_EQ(outcomes[0].err, outcomes[1].err);
    EXPECT_EQ(outcomes[0].files, outcomes[1].files);
    EXPECT_EQ(outcomes[0].deviceData, outcomes[1].deviceData);
  }
  EXPECT_GT(cases, 0);
}

} // namespace
} // namespace zelk
