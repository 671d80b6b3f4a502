// Faults of the host: outputs that cannot be created or written, sources that go away, include
// names that are directories. Each run gets its message and exit code, no failed run leaves a
// partial object file, and a device is never removed.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// A program whose S-records and listing run to well over a hundred bytes.
const std::string program = " org $100\n" + std::string(" ldaa #$10\n staa $20\n ldx #$1234\n") +
                            " fcc \"some text to make the object longer\"\n";

bool isCharacterDevice(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool isSymlink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A directory with the program in prog.zlk, a regular file "plain" and a directory "sub".
struct Workspace {
  Workspace() {
    dir.write("prog.zlk", program);
    dir.write("plain", "a regular file\n");
    std::filesystem::create_directory(dir / "sub");
  }
  // A symbolic link in the directory that leads to /dev/full; /dev/full itself is never touched.
  void linkToFull(const std::string& name) const {
    std::filesystem::create_symlink("/dev/full", dir / name);
  }
  test::TempDir dir;
};

TEST(Faults, OutputsOnAFullDevice) {
  struct Case {
    const char* output;
    std::vector<std::string> arguments;
    std::string link;
  };
  const Case cases[] = {
      {"listing", {"-q", "-lfull.lst", "prog"}, "full.lst"},
      {"object", {"-q", "-s", "-ofull.s19", "prog"}, "full.s19"},
      {"binary object", {"-q", "-ofull.bin", "prog"}, "full.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Workspace w;
    w.linkToFull(c.link);
    test::Process r = test::runZelk(c.arguments, w.dir.path());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Can't write output file " + c.link + ".\n", r.out);
    EXPECT_TRUE(isSymlink(w.dir / c.link)) << "the way to the device stays";
    EXPECT_TRUE(isCharacterDevice("/dev/full")) << "the device is never removed";
  }
}

TEST(Faults, DebugFileOnAFullDevice) {
  Workspace w;
  w.linkToFull("out.dbg");
  test::Process r = test::runZelk({"-q", "-g", "-oout.bin", "prog"}, w.dir.path());
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("Can't write output file out.dbg.\n", r.out);
  EXPECT_TRUE(isSymlink(w.dir / "out.dbg"));
  EXPECT_TRUE(isCharacterDevice("/dev/full"));
}

TEST(Faults, OutputsThatCannotBeCreated) {
  // A directory without write permission stops no one running as root, so the runs below also
  // name outputs through a regular file used as a directory, which nobody can create.
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    std::string name;
  };
  const Case cases[] = {
      {"listing through a file", {"-q", "-lplain/x.lst", "prog"}, "plain/x.lst"},
      {"object through a file", {"-q", "-oplain/x.bin", "prog"}, "plain/x.bin"},
      {"debug file through a file", {"-q", "-g", "-oplain/x.bin", "prog"}, "plain/x.dbg"},
      {"listing named as a directory", {"-q", "-lsub", "prog"}, "sub"},
      {"object named as a directory", {"-q", "-osub", "prog"}, "sub"},
      {"debug file named as a directory", {"-q", "-g", "-osub.bin", "prog"}, "sub.dbg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Workspace w;
    std::filesystem::create_directory(w.dir / "sub.dbg");
    w.dir.write("prog.bin", "an earlier object\n");
    test::Process r = test::runZelk(c.arguments, w.dir.path());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Can't create output file " + c.name + ".\n", r.out);
    EXPECT_TRUE(std::filesystem::is_directory(w.dir / "sub"));
    EXPECT_TRUE(std::filesystem::is_regular_file(w.dir / "plain"));
    EXPECT_EQ("an earlier object\n", w.dir.read("prog.bin"));
  }
}

TEST(Faults, DirectoryWithoutWritePermission) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root; OutputsThatCannotBeCreated covers the case";
  Workspace w;
  std::filesystem::create_directory(w.dir / "locked");
  std::filesystem::permissions(w.dir / "locked", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
  for (const std::string& option : std::vector<std::string>{"-llocked/x.lst", "-olocked/x.bin"}) {
    SCOPED_TRACE(option);
    test::Process r = test::runZelk({"-q", option, "prog"}, w.dir.path());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Can't create output file " + option.substr(2) + ".\n", r.out);
  }
}

TEST(Faults, APartlyWrittenObjectLeavesTheEarlierOne) {
  // With 100 bytes to a file the object stops part way; the listing goes to standard output.
  struct Case {
    const char* format;
    std::string option;
    std::string name;
  };
  const Case cases[] = {{"s-records", "-s", "prog.s19"},
                        {"intel hex", "-s2", "prog.hex"},
                        {"binary", "-s0", "prog.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Workspace w;
    w.dir.write("prog.zlk", " org $100\n" + std::string(4, ' ') +
                                std::string(" fcc \"forty characters of text for the object\"\n") +
                                " fcc \"and forty more to go past a hundred bytes\"\n" +
                                " fcc \"and forty more to go past a hundred bytes\"\n");
    w.dir.write(c.name, "an earlier object\n");
    test::Process r =
        test::runZelkWithFileSizeLimit(100, {"-q", "-l-", c.option, "prog"}, w.dir.path());
    EXPECT_EQ(2, r.exitCode) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Can't write output file " + c.name + ".\n"));
    EXPECT_EQ("an earlier object\n", w.dir.read(c.name)) << "no truncated object is left";
    EXPECT_EQ(std::set<std::string>({"plain", "prog.zlk", "sub", c.name}), w.dir.names());
  }
}

TEST(Faults, AListingThatFillsTheDiskFailsTheRun) {
  Workspace w;
  test::Process r = test::runZelkWithFileSizeLimit(100, {"-q", "-onul", "prog"}, w.dir.path());
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("Can't write output file prog.lst.\n", r.out);
}

// Runs zelk in directory with its standard output on /dev/full; returns the exit code.
int runWithFullStandardOutput(const std::string& arguments, const std::string& directory) {
  std::string command =
      "cd '" + directory + "' && '" + ZELK_BINARY + "' " + arguments + " >/dev/full 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Faults, AListingOnAFullStandardOutputFailsTheRun) {
  Workspace w;
  EXPECT_EQ(2, runWithFullStandardOutput("-q -l- prog", w.dir.path()));
  // Console messages are no output file: losing them does not fail a run.
  EXPECT_EQ(0, runWithFullStandardOutput("prog", w.dir.path()));
  EXPECT_TRUE(w.dir.exists("prog.bin"));
}

// Runs a shell command in directory; returns its exit code.
int runShell(const std::string& command, const std::string& directory) {
  int status = std::system(("cd '" + directory + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A name of one of the run's open descriptors is written in place, as a device is: into a pipe,
// and at the end of a file opened for appending (before, a pipe was refused and an appended
// file was replaced).
TEST(Faults, AnOpenDescriptorIsWrittenInPlace) {
  Workspace w;
  w.dir.write("p.zlk", " nop\n");
  const std::string zelk = std::string("'") + ZELK_BINARY + "' -q -s";
  const std::string records = "S104000001FA\nS5030001FB\n";
  struct Case {
    const char* name;
    std::string command;
  };
  const Case cases[] = {
      {"a pipe", zelk + " -o/dev/stdout p | cat >piped"},
      {"a file opened for appending", "echo before >piped && " + zelk + " -o/dev/stdout p >>piped"},
      {"a descriptor by number", "echo before >piped && " + zelk + " -o/dev/fd/3 p 3>>piped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, runShell(c.command, w.dir.path()));
    const std::string expected = c.command.starts_with("echo") ? "before\n" + records : records;
    EXPECT_EQ(expected, w.dir.read("piped"));
  }
}

// The tools' output is what they are for: a standard output that cannot be written is exit
// status 2 with a message (before, both ended with 0 and nothing written).
TEST(Faults, TheToolsCheckTheirStandardOutput) {
  Workspace w;
  w.dir.write("p.zlk", " org $e000\nstart bra start\n org $fffe\n fdb start\n");
  ASSERT_EQ(0, runShell(std::string("'") + ZELK_BINARY + "' -q -s -g p", w.dir.path()));
  struct Case {
    const char* program;
    std::string arguments;
    int status; // with an output that takes everything
  };
  const Case cases[] = {
      {ZELK_DBG_BINARY, "p.dbg", 0},
      {ZELK_SIM_BINARY, "--max-cycles 100 p.s19", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string run = std::string("'") + c.program + "' " + c.arguments;
    EXPECT_EQ(c.status, runShell(run + " >/dev/null", w.dir.path()));
    EXPECT_EQ(2, runShell(run + " >/dev/full 2>err", w.dir.path()));
    EXPECT_THAT(w.dir.read("err"), HasSubstr(": can't write standard output.\n"));
  }
}

// A run killed while it puts an output in place leaves it under the temporary name that every
// run gives it first; the next run writing that output removes it, unless it is fresh or a
// live run holds its lock (before, such files stayed for good).
TEST(Faults, TheNextRunRemovesWhatADeadRunLeftUnderATemporaryName) {
  Workspace w;
  // The outputs are there already: a new output takes its name at once, without a temporary one.
  for (const char* output : {"prog.bin", "prog.lst", "prog.s19"})
    w.dir.write(output, "an earlier output\n");
  w.dir.write(".prog.bin.tmp", "left by a run killed on the way\n");
  w.dir.write(".prog.lst.tmp", "being written by a live run\n");
  const int locked = ::open((w.dir / ".prog.lst.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(0, ::flock(locked, LOCK_EX));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  w.dir.write(".prog.s19.tmp", "just written by a live run\n");
  for (const char* format : {"-s0", "-s"}) {
    SCOPED_TRACE(format);
    test::Process r = test::runZelk({"-q", format, "prog"}, w.dir.path());
    ASSERT_EQ(0, r.exitCode) << r.out;
  }
  EXPECT_FALSE(w.dir.exists(".prog.bin.tmp"));
  EXPECT_EQ("being written by a live run\n", w.dir.read(".prog.lst.tmp"));
  EXPECT_EQ("just written by a live run\n", w.dir.read(".prog.s19.tmp"));
  for (const char* output : {"prog.bin", "prog.lst", "prog.s19"})
    EXPECT_NE("an earlier output\n", w.dir.read(output)) << output;
  ::close(locked);
  // Nothing else is left beside the outputs.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(w.dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ((std::set<std::string>{".prog.lst.tmp", ".prog.s19.tmp", "plain", "prog.bin",
                                   "prog.lst", "prog.s19", "prog.zlk", "sub"}),
            names);
}

// A name whose links loop is no place to write: the link stays (before, a file replaced it).
TEST(Faults, AnOutputThroughALoopingLinkIsRefused) {
  Workspace w;
  std::filesystem::create_symlink("loop2", w.dir / "loop1");
  std::filesystem::create_symlink("loop1", w.dir / "loop2");
  test::Process r = test::runZelk({"-q", "-oloop1", "prog"}, w.dir.path());
  EXPECT_EQ(2, r.exitCode);
  EXPECT_THAT(r.out, HasSubstr("Can't create output file loop1.\n"));
  EXPECT_TRUE(isSymlink(w.dir / "loop1"));
  EXPECT_TRUE(isSymlink(w.dir / "loop2"));
}

TEST(Faults, AFailedRunKeepsAnEarlierObjectFile) {
  Workspace w;
  w.dir.write("prog.zlk", " nop\n foo\n");
  w.dir.write("prog.bin", "an earlier object\n");
  test::Process r = test::runZelk({"-q", "prog"}, w.dir.path());
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("an earlier object\n", w.dir.read("prog.bin"));
}

TEST(Faults, IncludeNamesThatAreDirectories) {
  struct Case {
    const char* include;
  };
  const Case cases[] = {{"sub"}, {"sub.zlk"}, {"sub.bin"}, {"sub.s19"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.include);
    Workspace w;
    std::filesystem::create_directory(w.dir / c.include);
    w.dir.write("prog.zlk", " include \"" + std::string(c.include) + "\"\n");
    test::Process r = test::runZelk({"-q", "prog"}, w.dir.path());
    EXPECT_EQ(3, r.exitCode);
    EXPECT_THAT(r.out, HasSubstr("\"prog.zlk\",1 : File not found.\n"));
  }
}

// Runs zelk in directory, stopped after ten seconds; returns the exit code (124 when stopped).
int runWithTimeLimit(const std::string& arguments, const std::string& directory) {
  std::string command =
      "cd '" + directory + "' && timeout 10 '" + ZELK_BINARY + "' " + arguments + " >/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Faults, ANamedPipeIsNoSourceAndDoesNotBlockTheRun) {
  Workspace w;
  ASSERT_EQ(0, ::mkfifo((w.dir / "pipe.zlk").c_str(), 0600));
  w.dir.write("prog.zlk", " include \"pipe.zlk\"\n");
  EXPECT_EQ(3, runWithTimeLimit("-q prog", w.dir.path())) << "the include is not found";
  EXPECT_EQ(2, runWithTimeLimit("-q pipe.zlk", w.dir.path())) << "the source is not found";
}

TEST(Faults, ASourceNamedAsADirectoryIsNotFound) {
  Workspace w;
  test::Process r = test::runZelk({"-q", "sub"}, w.dir.path());
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("Can't open source file sub.s.\n", r.out);
}

TEST(Faults, ASourceGoneBeforePassTwoKeepsTheEarlierObject) {
  test::VanishingHost host;
  host.files["prog.zlk"] = " nop\n";
  host.files["prog.s19"] = "an earlier object\n";
  EXPECT_EQ(2, runAssembler(host, {"-q", "-s", "prog.zlk"}));
  EXPECT_EQ("ZELK : File not found.\n", host.out);
  EXPECT_EQ("an earlier object\n", host.files["prog.s19"]);
}

// A memory host that runs out of memory when the run prints a message starting with a given text.
class ExhaustedHost final : public MemoryHost {
public:
  explicit ExhaustedHost(std::string trigger) : trigger_(std::move(trigger)) {}
  void writeOut(const char* data, std::size_t size) override {
    if (std::string_view(data, size).substr(0, trigger_.size()) == trigger_)
      throw std::bad_alloc();
    MemoryHost::writeOut(data, size);
  }

private:
  std::string trigger_;
};

TEST(Faults, RunningOutOfMemoryWhileTheObjectIsWrittenLeavesNoPartialFile) {
  // The summaries come after the data and before the file is closed.
  struct Case {
    const char* format;
    std::string option;
    std::string name;
    std::string trigger;
  };
  const Case cases[] = {{"s-records", "-s", "prog.s19", "Program start"},
                        {"binary", "-s0", "prog.bin", "Wrote binary"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExhaustedHost host(c.trigger);
    host.files["prog.zlk"] = " org $100\nstart nop\n end start\n";
    EXPECT_EQ(4, runAssembler(host, {"-q", "-v", c.option, "prog.zlk"}));
    EXPECT_THAT(host.out, HasSubstr("ZELK : No memory.\n"));
    EXPECT_EQ(0u, host.files.count(c.name)) << "no truncated object is left";
  }
}

TEST(Faults, RunningOutOfMemoryWhileTheOutputsAreClosedEndsTheRunWithExitCode4) {
  ExhaustedHost host("Can't write");
  host.files["prog.zlk"] = " nop\n";
  host.fullDevices.insert("prog.lst");
  int status = -1;
  EXPECT_NO_THROW(status = runAssembler(host, {"-q", "prog.zlk"}));
  EXPECT_EQ(4, status);
}

} // namespace
} // namespace zelk
