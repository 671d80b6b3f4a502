// The real host's source files, on every system: reads in windows with the seeks the source
// reader makes.
#include "host/real_host.h"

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

} // namespace
} // namespace zelk
