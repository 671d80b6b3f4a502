// The fuzz corpus on the real host: each input runs as the real program in a temporary
// directory, with the faults of its case made on the file system (a full device behind a link,
// a directory where an output cannot be created), so that the POSIX file code meets what the
// memory host of the fuzz targets meets. Each run must leave what the same case leaves on the
// memory host, and nothing under a temporary name.
#include "fuzz_case.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelk {
namespace {

std::string readInput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The regular files under directory, by their names relative to it.
std::map<std::string, std::string> filesUnder(const test::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file() && !entry.is_symlink())
      files[std::filesystem::relative(entry.path(), dir.path()).string()] =
          dir.read(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  return files;
}

// Lays out the case's files and faults in dir; false when a fault of the case has no form on
// the file system (a file that fails after some bytes, a source that vanishes, an output that
// cannot be made or written and is a file too), or when its arguments come from the input and might
// name any file.
bool layOut(const fuzz::Case& c, const test::TempDir& dir) {
  if (c.rawArguments || c.sourceVanishes || (!c.faultName.empty() && !c.faultIsDevice) ||
      c.files.count(c.faultName) != 0 || c.files.count(c.uncreatableName) != 0)
    return false;
  std::filesystem::create_directory(dir / "lib");
  for (const auto& [name, content] : c.files)
    dir.write(name, content);
  if (!c.faultName.empty())
    std::filesystem::create_symlink("/dev/full", dir / c.faultName);
  if (!c.uncreatableName.empty())
    std::filesystem::create_directory(dir / c.uncreatableName);
  return true;
}

TEST(CorpusReplay, EachInputLeavesOnTheRealHostWhatItLeavesInMemory) {
  int replayed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZELK_SOURCE_DIR) + "/fuzz/corpus")) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = readInput(entry.path());
    const fuzz::Case c =
        fuzz::makeCase(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    fuzz::Outcome memory;
    test::TempDir dir;
    // A case that went over a budget of the memory host asks for exponential work.
    if (!layOut(c, dir) || !fuzz::runCase(c, memory))
      continue;
    ++replayed;
    test::Process real = test::runZelk(c.arguments, dir.path(), {"INCLUDE=lib"});
    EXPECT_EQ(memory.exitCode, real.exitCode);
    EXPECT_EQ(memory.out, real.out);
    EXPECT_EQ(memory.err, real.err);
    EXPECT_TRUE(memory.files == filesUnder(dir)) << "the same files, with the same bytes";
  }
  EXPECT_GT(replayed, 20);
}

} // namespace
} // namespace zelk
