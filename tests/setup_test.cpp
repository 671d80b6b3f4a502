// Setting up: the Debian package list that make test and CI install from, and the Windows
// check that fails when it cannot run Wine. The system's own tools are stood in for by small
// scripts on the PATH, so that nothing is installed.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string sourceDir = ZELK_SOURCE_DIR;

// A directory of stand-ins: dpkg-query knows the installed packages, id tells the user, sudo
// and apt-get note how they were called in calls.log; the other tools are linked in as they are.
struct FakeSystem {
  test::TempDir bin;
  FakeSystem(const std::string& installed, int user, bool sudo) {
    bin.write("dpkg-query", "#!/bin/sh\nfor p in " + installed +
                                "; do [ \"$p\" = \"$3\" ] && { echo 'install ok installed'; "
                                "exit 0; }; done\nexit 1\n");
    bin.write("id", "#!/bin/sh\necho " + std::to_string(user) + "\n");
    bin.write("apt-get", "#!/bin/sh\necho \"apt-get $*\" >> " + (bin / "calls.log") + "\n");
    if (sudo)
      bin.write("sudo", "#!/bin/sh\n[ \"$1\" = -n ] && exit 0\necho sudo >> " +
                            (bin / "calls.log") + "\nexec \"$@\"\n");
    for (const char* name : {"dpkg-query", "id", "apt-get", "sudo"})
      if (bin.exists(name))
        fs::permissions(bin / name, fs::perms::owner_all);
    for (const char* tool : {"sh", "bash", "grep", "dirname", "cat", "realpath"})
      fs::create_symlink(fs::path("/bin") / tool, bin / tool);
  }
  test::Process run(const std::vector<std::string>& command) {
    return test::runProgram(command, sourceDir, {"PATH=" + bin.path()});
  }
};

TEST(Setup, MakeTestInstallsTheMissingPackagesWhenItMayAndElseSaysHow) {
  // Everything of the groups make test asks for is there: nothing to do.
  const std::string all = "make g++ cmake ninja-build libedit-dev nlohmann-json3-dev libgtest-dev "
                          "libgmock-dev clang python3 groff-base srecord crasm git "
                          "binutils-m68hc1x vim emacs-nox nodejs tmux neovim lcov elpa-eglot";
  {
    FakeSystem system(all, 1000, false);
    test::Process p = system.run({"bash", "tools/install-packages.sh", "build", "test", "tools"});
    EXPECT_EQ(0, p.exitCode) << p.err;
    EXPECT_EQ("", p.out);
    EXPECT_FALSE(system.bin.exists("calls.log"));
  }
  const std::string withoutGtest = "make g++ cmake ninja-build libedit-dev nlohmann-json3-dev "
                                   "clang python3 groff-base srecord crasm git binutils-m68hc1x "
                                   "vim emacs-nox nodejs tmux neovim lcov elpa-eglot";
  // As root: apt-get installs GoogleTest.
  {
    FakeSystem system(withoutGtest, 0, false);
    test::Process p = system.run({"bash", "tools/install-packages.sh", "build", "test", "tools"});
    EXPECT_EQ(0, p.exitCode) << p.err;
    EXPECT_EQ("apt-get update -q\napt-get install -y -q --no-install-recommends libgtest-dev "
              "libgmock-dev\n",
              system.bin.read("calls.log"));
  }
  // A user with sudo: the same through sudo.
  {
    FakeSystem system(withoutGtest, 1000, true);
    test::Process p = system.run({"bash", "tools/install-packages.sh", "build", "test", "tools"});
    EXPECT_EQ(0, p.exitCode) << p.err;
    EXPECT_THAT(system.bin.read("calls.log"),
                HasSubstr("sudo\napt-get install -y -q --no-install-recommends libgtest-dev "
                          "libgmock-dev\n"));
  }
  // A user without sudo: the one command that would, and the build goes on.
  {
    FakeSystem system(withoutGtest, 1000, false);
    test::Process p = system.run({"bash", "tools/install-packages.sh", "build", "test", "tools"});
    EXPECT_EQ(0, p.exitCode) << p.err;
    EXPECT_THAT(p.out, HasSubstr("apt-get update && apt-get install -y --no-install-recommends "
                                 "libgtest-dev libgmock-dev\n"));
    EXPECT_FALSE(system.bin.exists("calls.log"));
  }
}

// make demo and make install build the three programs, not the tests, which need GoogleTest,
// and first install what the programs need (nlohmann-json) on a fresh system.
TEST(Setup, DemoAndInstallBuildTheProgramsAlone) {
  for (const char* target : {"demo", "install"}) {
    SCOPED_TRACE(target);
    test::Process p =
        test::runProgram({"make", "-n", "-C", sourceDir, target, "BUILD=build-x"}, sourceDir);
    EXPECT_EQ(0, p.exitCode) << p.err;
    EXPECT_THAT(p.out, HasSubstr("bash tools/install-packages.sh build\n"));
    EXPECT_THAT(p.out, HasSubstr("cmake --build build-x --target programs\n"));
    EXPECT_THAT(p.out, ::testing::Not(HasSubstr("cmake --build build-x\n")));
  }
}

TEST(Setup, TheWindowsCheckFailsWhenItCannotRunWine) {
  // Only wine64 is installed, which has no wine command.
  FakeSystem system("", 1000, false);
  system.bin.write("wine64", "#!/bin/sh\nexit 0\n");
  fs::permissions(system.bin / "wine64", fs::perms::owner_all);
  test::Process p = system.run({"bash", "tests/wine_check.sh", ".", "."});
  EXPECT_EQ(1, p.exitCode);
  EXPECT_THAT(p.err, HasSubstr("cannot run Wine"));
}

} // namespace
} // namespace zelk
