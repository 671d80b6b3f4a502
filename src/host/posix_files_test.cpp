// The POSIX host's source files: reads past 4 GiB, and the identities that tell files and their
// changes apart.
#include "host/real_host.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {
namespace {

TEST(RealHost, ReadsASparseSourceBeyond4GiB) {
  test::TempDir dir;
  const std::string name = dir / "huge.zlk";
  const std::uint64_t fourGiB = std::uint64_t{1} << 32;
  const std::string text = "across the mark\n";
  // A file of a few blocks on disk and more than 4 GiB in size.
  int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(0, ::ftruncate(descriptor, static_cast<off_t>(fourGiB + 65536)));
  ASSERT_EQ(static_cast<ssize_t>(text.size()),
            ::pwrite(descriptor, text.data(), text.size(), static_cast<off_t>(fourGiB - 5)));
  ::close(descriptor);
  RealHost host;
  std::unique_ptr<InputFile> file = host.openRead(name);
  ASSERT_NE(nullptr, file);
  char window[64];
  ASSERT_TRUE(file->seek(fourGiB - 5));
  ASSERT_EQ(sizeof window, file->read(window, sizeof window));
  EXPECT_EQ(text, std::string(window, text.size()));
  ASSERT_TRUE(file->seek(fourGiB + 65536 - 10));
  EXPECT_EQ(10u, file->read(window, sizeof window));
  EXPECT_EQ(fourGiB + 65536, file->identity()->size);
}

TEST(RealHost, IdentitiesTellFilesAndTheirChangesApart) {
  test::TempDir dir;
  dir.write("a.zlk", " nop\n");
  RealHost host;
  auto identity = [&](const std::string& name) { return host.openRead(dir / name)->identity(); };
  const std::optional<FileIdentity> first = identity("a.zlk");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, identity("a.zlk")) << "an unchanged file";
  ASSERT_EQ(0, ::link((dir / "a.zlk").c_str(), (dir / "b.zlk").c_str()));
  EXPECT_EQ(first, identity("b.zlk")) << "another name of the same file";
  // The same size, with another modification time.
  timespec times[2] = {{0, UTIME_OMIT}, {first->modified / 1000000000 + 10, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / "a.zlk").c_str(), times, 0));
  EXPECT_NE(first, identity("a.zlk"));
  // Another file of the same size and time put in its place.
  const std::optional<FileIdentity> touched = identity("a.zlk");
  dir.write("c.zlk", " nop\n");
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / "c.zlk").c_str(), times, 0));
  ASSERT_EQ(0, std::rename((dir / "c.zlk").c_str(), (dir / "a.zlk").c_str()));
  const std::optional<FileIdentity> replaced = identity("a.zlk");
  EXPECT_NE(touched, replaced);
  EXPECT_EQ(touched->size, replaced->size);
  EXPECT_EQ(touched->modified, replaced->modified);
  // Cut short.
  dir.write("a.zlk", " no");
  EXPECT_EQ(3u, identity("a.zlk")->size);
}

TEST(RealHost, ReplacesAFileWhoseNameNearlyFillsTheLimit) {
  test::TempDir dir;
  const std::string name = std::string(250, 'n') + ".lst";
  dir.write(name, "earlier\n");
  RealHost host;
  std::unique_ptr<OutputFile> file = host.create(dir / name);
  ASSERT_NE(nullptr, file);
  file->write("new\n", 4);
  ASSERT_TRUE(file->close());
  ASSERT_TRUE(file->commit());
  EXPECT_EQ("new\n", dir.read(name));
  EXPECT_EQ(std::set<std::string>{name}, dir.names());
}

} // namespace
} // namespace zelk
