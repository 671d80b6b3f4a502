// The same sources and options give the same bytes: every output of two runs is compared, in
// one process and with the real program in two directories.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zelk {
namespace {

namespace fs = std::filesystem;

using test::readFile;

// Every file of the example programs and of tests/programs, by their names there.
std::map<std::string, std::string> programFiles() {
  // The README's tour assembles in examples/, so what it wrote there is left out.
  std::map<std::string, std::string> files =
      test::sourceFilesIn((fs::path(ZELK_SOURCE_DIR) / "examples").string());
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(ZELK_SOURCE_DIR) / "tests/programs"))
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = readFile(entry.path());
  return files;
}

// Each program with option sets that between them write every kind of output.
std::vector<std::vector<std::string>> runsOf(const std::string& program) {
  std::vector<std::string> extensions =
      program == "cpu6801.zlk" ? std::vector<std::string>{"-x"} : std::vector<std::string>{};
  std::vector<std::vector<std::string>> runs = {
      {"-c", "-u", "-t", "-m", "-l", "-p", "-s", "-g", "-v"},
      {"-s2", "-w132", "-h30", "-l", "-i", "-n"},
      {"-z", "-u"},
  };
  // The program name goes last, after every option: the third run of cpu6801.zlk becomes -z -u -x
  // cpu6801.zlk, and that of hello.zlk is -z -u hello.zlk.
  for (std::vector<std::string>& run : runs) {
    run.insert(run.end(), extensions.begin(), extensions.end());
    run.push_back(program);
  }
  return runs;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments)
    text += argument + " ";
  return text;
}

const char* const programs[] = {"hello.zlk", "features.zlk", "cpu6801.zlk", "errors.zlk",
                                "objects.zlk"};

// Both runs start from the same map of files, so state that the first run leaves behind in the
// process shows up as a difference in the second. The exit codes are compared with each other and
// not with 0, so a program that fails to assemble can be in the list.
TEST(Determinism, TwoRunsInOneProcessWriteTheSameBytes) {
  std::map<std::string, std::string> files = programFiles();
  for (const char* program : programs) {
    for (const std::vector<std::string>& arguments : runsOf(program)) {
      SCOPED_TRACE(describe(arguments));
      test::Result first = test::runInMemory(arguments, files);
      test::Result second = test::runInMemory(arguments, files);
      EXPECT_EQ(first.exitCode, second.exitCode);
      EXPECT_EQ(first.console, second.console);
      EXPECT_EQ(first.progress, second.progress);
      EXPECT_EQ(first.host.files, second.host.files);
      // Two runs that wrote nothing would also compare equal, so the host must end with more files
      // than the inputs it was given.
      EXPECT_GT(first.host.files.size(), files.size()) << "the run wrote its outputs";
    }
  }
}

// Every file under directory, by its name relative to it.
std::map<std::string, std::string> filesIn(const std::string& directory) {
  std::map<std::string, std::string> files;
  // Names relative to the directory let the contents of two temporary directories with different
  // paths compare equal.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), directory).string()] = readFile(entry.path());
  return files;
}

TEST(Determinism, TwoRunsOfTheProgramWriteTheSameBytes) {
  std::map<std::string, std::string> files = programFiles();
  for (const char* program : programs) {
    for (const std::vector<std::string>& arguments : runsOf(program)) {
      SCOPED_TRACE(describe(arguments));
      // New directories for each set of options keep the outputs of an earlier run out of the
      // comparison. Since the two paths differ, an output that contained its own directory would
      // fail here.
      test::TempDir one;
      test::TempDir two;
      for (const auto& [name, content] : files) {
        one.write(name, content);
        two.write(name, content);
      }
      test::Process first = test::runZelk(arguments, one.path());
      test::Process second = test::runZelk(arguments, two.path());
      EXPECT_EQ(first.exitCode, second.exitCode);
      EXPECT_EQ(first.out, second.out);
      EXPECT_EQ(first.err, second.err);
      EXPECT_EQ(filesIn(one.path()), filesIn(two.path()));
    }
  }
}

} // namespace
} // namespace zelk
