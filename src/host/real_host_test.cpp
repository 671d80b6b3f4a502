// The real host's source files, on every system: reads in windows with the seeks the source
// reader makes, past 4 GiB too, and the identities that tell files and their changes apart.
#include "host/real_host.h"

#include "native_files.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

// A file well over one of the host's read blocks, every byte telling its offset apart.
std::string numberedText(std::size_t size) {
  std::string text;
  for (std::size_t at = 0; text.size() < size; ++at)
    text += std::to_string(at) + (at % 7 == 0 ? '\n' : ' ');
  text.resize(size);
  return text;
}

TEST(RealHost, ReadsWindowsAtEverySeekedOffset) {
  test::TempDir dir;
  const std::string text = numberedText(300 * 1024 + 17);
  dir.write("source.zlk", text);
  RealHost host;
  std::unique_ptr<InputFile> file = host.openRead(dir / "source.zlk");
  ASSERT_NE(nullptr, file);
  char window[8192];
  auto readAt = [&](std::uint64_t offset) {
    EXPECT_TRUE(file->seek(offset));
    std::size_t count = file->read(window, sizeof window);
    return std::string(window, count);
  };
  // Forward in windows (each seek to where the last read ended), then back to an earlier
  // window (an include's parent is read again), far ahead, to the end, and past it.
  const std::uint64_t offsets[] = {
      0,          8192, 16384,           100,         65536 - 10,       65536,
      200 * 1024, 8192, text.size() - 5, text.size(), text.size() + 100};
  for (std::uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    std::string expected = offset < text.size() ? text.substr(offset, sizeof window) : "";
    EXPECT_EQ(expected, readAt(offset));
  }
  // Reads without seeks go on where the last one ended.
  EXPECT_TRUE(file->seek(0));
  std::string all;
  for (std::size_t count; (count = file->read(window, 5000)) > 0;)
    all.append(window, count);
  EXPECT_EQ(text, all);
}

TEST(RealHost, ReadsASparseSourceBeyond4GiB) {
  test::TempDir dir;
  const std::string name = dir / "huge.zlk";
  const std::uint64_t fourGiB = std::uint64_t{1} << 32;
  const std::string text = "across the mark\n";
  // A file of a few blocks on disk and more than 4 GiB in size.
  ASSERT_TRUE(test::makeSparseFile(name, fourGiB + 65536, fourGiB - 5, text));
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
  EXPECT_EQ(5u, first->size);
  EXPECT_EQ(first, identity("a.zlk")) << "an unchanged file";
  ASSERT_TRUE(test::linkFile(dir / "a.zlk", dir / "b.zlk"));
  EXPECT_EQ(first, identity("b.zlk")) << "another name of the same file";
  // The same size, with another modification time.
  const std::int64_t later = first->modified + 10 * test::modifiedUnitsPerSecond();
  ASSERT_TRUE(test::setModified(dir / "a.zlk", later));
  const std::optional<FileIdentity> touched = identity("a.zlk");
  EXPECT_NE(first, touched);
  // Another file of the same size and time put in its place.
  dir.write("c.zlk", " nop\n");
  ASSERT_TRUE(test::setModified(dir / "c.zlk", later));
  ASSERT_TRUE(test::replaceFile(dir / "c.zlk", dir / "a.zlk"));
  const std::optional<FileIdentity> replaced = identity("a.zlk");
  EXPECT_NE(touched, replaced);
  EXPECT_EQ(touched->size, replaced->size);
  EXPECT_EQ(touched->modified, replaced->modified);
  // Cut short.
  dir.write("a.zlk", " no");
  EXPECT_EQ(3u, identity("a.zlk")->size);
}

} // namespace
} // namespace zelk
