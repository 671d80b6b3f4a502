// The POSIX host's own files: replacements beside names that nearly fill the limit, and what the
// real host's tests do to files on a POSIX system.
#include "host/real_host.h"

#include "native_files.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

namespace test {

// Fails if the name already exists, because of O_EXCL; the bytes around the text read as zeros.
bool makeSparseFile(const std::string& name, std::uint64_t size, std::uint64_t offset,
                    const std::string& text) {
  int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (descriptor < 0)
    return false;
  // Setting the size first leaves a hole that takes no data blocks on file systems with sparse
  // files; a short write counts as failure.
  bool made = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0 &&
              ::pwrite(descriptor, text.data(), text.size(), static_cast<off_t>(offset)) ==
                  static_cast<ssize_t>(text.size());
  // The close comes first in the condition so that the descriptor is released even when an earlier
  // step failed.
  return ::close(descriptor) == 0 && made;
}

bool linkFile(const std::string& existing, const std::string& name) {
  return ::link(existing.c_str(), name.c_str()) == 0;
}

bool setModified(const std::string& name, std::int64_t modified) {
  // The access time stays as it is; the modification time is split from nanoseconds, so 1500000000
  // becomes 1 s and 500000000 ns.
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(modified / 1000000000), modified % 1000000000}};
  return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

std::int64_t modifiedUnitsPerSecond() { return 1000000000; }

bool replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace test

namespace {

TEST(RealHost, ReplacesAFileWhoseNameNearlyFillsTheLimit) {
  test::TempDir dir;
  // 254 bytes, one below the usual limit of 255, so a temporary name that merely adds a suffix
  // would not fit.
  const std::string name = std::string(250, 'n') + ".lst";
  dir.write(name, "earlier\n");
  RealHost host;
  std::unique_ptr<OutputFile> file = host.create(dir / name);
  ASSERT_NE(nullptr, file);
  file->write("new\n", 4);
  ASSERT_TRUE(file->close());
  // The buffered file refuses a commit before its close.
  ASSERT_TRUE(file->commit());
  EXPECT_EQ("new\n", dir.read(name));
  // No temporary file may remain beside the target.
  EXPECT_EQ(std::set<std::string>{name}, dir.names());
}

} // namespace
} // namespace zelk
