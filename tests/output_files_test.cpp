// Output files are replaced whole: a run that is killed, limited or beaten by another run part
// way through an object leaves either the earlier object or the complete new one, never a mix
// or a truncated file, and nothing under a temporary name. No output may be the source or
// another output. Most cases run the real program.
#include "support.h"

#include "host/memory_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelk {
namespace {

// 64 KiB of object: a binary of 65,536 bytes, or 2,048 S-records.
const std::string fullImage = " ds $ffff\n nop\n";
// Another program of the same size, whose object differs in its first byte.
const std::string otherImage = " fcb 1\n ds $fffe\n nop\n";

const std::string earlier = "an earlier object\n";

// The object a program assembles to when it runs alone, as the file a whole run leaves.
std::string objectOf(const std::string& source, const std::vector<std::string>& options,
                     const std::string& object) {
  test::TempDir alone;
  alone.write("prog.zlk", source);
  std::vector<std::string> arguments = options;
  arguments.push_back("prog");
  EXPECT_EQ(0, test::runZelk(arguments, alone.path()).exitCode);
  return alone.read(object);
}

TEST(OutputFiles, AFileSizeLimitIsAWriteErrorAndLeavesTheEarlierObject) {
  test::TempDir dir;
  dir.write("prog.zlk", fullImage);
  dir.write("prog.bin", earlier);
  // 32 KiB, as with ulimit -f 32: the binary of 64 KiB does not fit.
  test::Process r = test::runZelkWithFileSizeLimit(32 * 1024, {"-q", "prog"}, dir.path());
  EXPECT_EQ(2, r.exitCode) << "not killed by the limit's signal";
  EXPECT_EQ("Can't write output file prog.bin.\n", r.out);
  EXPECT_TRUE(dir.read("prog.bin") == earlier) << "no truncated object";
  EXPECT_EQ(std::set<std::string>({"prog.zlk", "prog.bin", "prog.lst"}), dir.names());
}

TEST(OutputFiles, AnObjectThroughASymbolicLinkReplacesItsTarget) {
  test::TempDir dir;
  dir.write("prog.zlk", fullImage);
  std::filesystem::create_directory(dir / "real");
  dir.write("real/prog.bin", earlier);
  std::filesystem::create_symlink("real/prog.bin", dir / "prog.bin");
  // A failed write leaves the link and its target as they were.
  test::Process failed = test::runZelkWithFileSizeLimit(32 * 1024, {"-q", "prog"}, dir.path());
  EXPECT_EQ(2, failed.exitCode);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "prog.bin"));
  EXPECT_TRUE(dir.read("real/prog.bin") == earlier);
  EXPECT_EQ(std::set<std::string>({"prog.bin"}), test::TempDir::namesIn(dir / "real"));
  // A good run writes the target; the link stays a link.
  EXPECT_EQ(0, test::runZelk({"-q", "prog"}, dir.path()).exitCode);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "prog.bin"));
  EXPECT_EQ(65536u, dir.read("real/prog.bin").size());
  EXPECT_EQ(std::set<std::string>({"prog.bin"}), test::TempDir::namesIn(dir / "real"));
}

TEST(OutputFiles, AnObjectThatMayNotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  test::TempDir dir;
  dir.write("prog.zlk", " nop\n");
  dir.write("prog.bin", earlier);
  std::filesystem::permissions(dir / "prog.bin", std::filesystem::perms::owner_read);
  test::Process r = test::runZelk({"-q", "prog"}, dir.path());
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("Can't create output file prog.bin.\n", r.out);
  EXPECT_TRUE(dir.read("prog.bin") == earlier);
}

// A zelk run in the background, its console on /dev/null.
class Background {
public:
  Background(const std::vector<std::string>& arguments, const std::string& directory) {
    std::vector<std::string> args = {ZELK_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Stops the run (SIGSTOP) while it has a file open in directory other than the source
  // prog.zlk: the object it is writing. False when the run ended first.
  bool stopWhileWriting(const std::string& directory) {
    while (pid_ > 0) {
      if (writesIn(directory)) {
        ::kill(pid_, SIGSTOP);
        // Stopped: if the file is still open, the run is in the middle of it.
        if (writesIn(directory))
          return true;
        ::kill(pid_, SIGCONT);
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
    }
    return false;
  }

  void signal(int number) const { ::kill(pid_, number); }

  // The status of the ended run as waitpid gives it.
  int wait() {
    int status = 0;
    if (pid_ > 0)
      ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

private:
  bool writesIn(const std::string& directory) const {
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* listing = ::opendir(fds.c_str());
    if (listing == nullptr)
      return false;
    bool found = false;
    while (dirent* entry = ::readdir(listing)) {
      char target[4096];
      ssize_t length = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (length <= 0)
        continue;
      std::string path(target, static_cast<std::size_t>(length));
      if (path.rfind(directory + "/", 0) == 0 && path != directory + "/prog.zlk")
        found = true;
    }
    ::closedir(listing);
    return found;
  }

  pid_t pid_ = -1;
};

// Starts runs of arguments in directory until one is stopped in the middle of its object;
// false when none was caught. Before each try, the object is made the earlier one again.
bool catchWhileWriting(std::unique_ptr<Background>& run, const test::TempDir& dir,
                       const std::vector<std::string>& arguments, const std::string& object) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    dir.write(object, earlier);
    run = std::make_unique<Background>(arguments, dir.path());
    if (run->stopWhileWriting(dir.path()))
      return true;
  }
  return false;
}

TEST(OutputFiles, ARunEndedWhileItWritesTheObjectLeavesTheEarlierOne) {
  test::TempDir dir;
  dir.write("prog.zlk", fullImage);
  std::unique_ptr<Background> run;
  if (!catchWhileWriting(run, dir, {"-q", "-s", "-l-", "prog"}, "prog.s19"))
    GTEST_SKIP() << "no run was caught while it wrote its object";
  run->signal(SIGTERM);
  run->signal(SIGCONT);
  int status = run->wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // Stopped in the few steps that put the object in place, the run finishes them before the
  // signal ends it; anywhere else the earlier object stays. Never anything between.
  const std::string object = dir.read("prog.s19");
  EXPECT_TRUE(object == earlier || object == objectOf(fullImage, {"-s"}, "prog.s19"))
      << "no truncated object";
  EXPECT_EQ(std::set<std::string>({"prog.zlk", "prog.s19"}), dir.names()) << "no temporary file";
}

TEST(OutputFiles, TwoRunsWritingOneObjectLeaveOneWholeObject) {
  test::TempDir dir;
  dir.write("prog.zlk", fullImage);
  dir.write("other.zlk", otherImage);
  std::unique_ptr<Background> first;
  if (!catchWhileWriting(first, dir, {"-q", "-s", "-l-", "-oout.s19", "prog"}, "out.s19"))
    GTEST_SKIP() << "no run was caught while it wrote its object";
  // The second run starts and ends while the first one is in the middle of the same object.
  EXPECT_EQ(0, test::runZelk({"-q", "-s", "-l-", "-oout.s19", "other"}, dir.path()).exitCode);
  EXPECT_TRUE(objectOf(otherImage, {"-s"}, "prog.s19") == dir.read("out.s19"));
  first->signal(SIGCONT);
  int status = first->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The first run ends last, and its object, whole, is the one that stays.
  const std::string object = dir.read("out.s19");
  EXPECT_TRUE(objectOf(fullImage, {"-s"}, "prog.s19") == object) << "the first run's object";
  EXPECT_EQ(std::set<std::string>({"prog.zlk", "other.zlk", "out.s19"}), dir.names());
}

TEST(OutputFiles, AnOutputThatIsTheSourceOrAnotherOutputIsRefusedBeforeAnyIsMade) {
  struct Case {
    std::vector<std::string> arguments;
    std::string source;
    std::string refused;
  };
  const Case cases[] = {
      {{"-s", "keep.lst"}, "keep.lst", "keep.lst"},              // the listing is the source
      {{"-g", "-s", "prog.dbg"}, "prog.dbg", "prog.dbg"},        // the debug file
      {{"-s", "-ox.zlk", "x.zlk"}, "x.zlk", "x.zlk"},            // the object
      {{"-s", "-lx.s19", "-ox.s19", "h.zlk"}, "h.zlk", "x.s19"}, // the listing and the object
      {{"-g", "-oboth.dbg", "-lboth.dbg", "p.zlk"}, "p.zlk", "both.dbg"}, // debug and listing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    MemoryHost host;
    host.files[c.source] = " nop\n";
    EXPECT_EQ(2, runAssembler(host, c.arguments));
    EXPECT_EQ("Can't create output file " + c.refused + ".\n", host.out);
    EXPECT_EQ(1u, host.files.size()) << "nothing was made";
    EXPECT_EQ(" nop\n", host.files[c.source]);
    EXPECT_TRUE(host.writing.empty());
  }
}

// The object takes its place last: a listing or debug file that cannot be written fails the
// run (exit 2, also after errors in the source) and leaves the earlier object as it was.
TEST(OutputFiles, AFailedListingOrDebugFileLeavesNoFreshObject) {
  struct Case {
    const char* what;
    std::string failing;
    std::string source;
  };
  const Case cases[] = {
      {"listing", "prog.lst", " nop\n"},
      {"debug file", "prog.dbg", " nop\n"},
      {"listing after errors in the source", "prog.lst", " foo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    host.files["prog.zlk"] = c.source;
    host.files["prog.bin"] = earlier;
    // A regular file on a full disk.
    host.files[c.failing] = "an earlier output\n";
    host.fullDevices.insert(c.failing);
    EXPECT_EQ(2, runAssembler(host, {"-q", "-g", "prog.zlk"}));
    EXPECT_THAT(host.out, ::testing::EndsWith("Can't write output file " + c.failing + ".\n"));
    EXPECT_EQ(earlier, host.files["prog.bin"]);
    EXPECT_EQ("an earlier output\n", host.files[c.failing]);
    EXPECT_TRUE(host.writing.empty());
  }
}

TEST(OutputFiles, TheSameFileIsFoundUnderAnyNameAndDevicesAreShared) {
  test::TempDir dir;
  dir.write("prog.zlk", " nop\n");
  std::filesystem::create_symlink("prog.zlk", dir / "alias.s19");
  struct Case {
    std::vector<std::string> arguments;
    std::string refused;
  };
  const Case cases[] = {
      {{"-s", "-oalias.s19", "prog"}, "alias.s19"},        // a link to the source
      {{"-o./prog.zlk", "prog"}, "./prog.zlk"},            // another name of the source
      {{"-lout.lst", "-o./out.lst", "prog"}, "./out.lst"}, // two new names of one file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    test::Process r = test::runZelk(c.arguments, dir.path());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Can't create output file " + c.refused + ".\n", r.out);
    EXPECT_EQ(" nop\n", dir.read("prog.zlk"));
    EXPECT_EQ(std::set<std::string>({"prog.zlk", "alias.s19"}), dir.names());
  }
  // Any outputs may go to one device.
  test::Process r = test::runZelk({"-q", "-l/dev/null", "-o/dev/null", "prog"}, dir.path());
  EXPECT_EQ(0, r.exitCode) << r.out;
}

} // namespace
} // namespace zelk
