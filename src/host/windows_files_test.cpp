// The Windows host's files: bytes unchanged, names with either separator, drive letters, any
// case and any length, devices, outputs replaced whole, file identities and same-file
// comparison, sources past 4 GiB, and the faults a run meets (a missing file, a directory, a
// full disk, a full device, a read-only directory), each with the message the run gives on every
// host.
#include "driver/run.h"
#include "host/real_host.h"

#include "native_files.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace zelk {

namespace {

// The wide form of an ASCII name, behind the prefix that lifts the limit of 260 characters when
// it is a whole path.
std::wstring wide(const std::string& name) {
  std::wstring converted(name.begin(), name.end());
  for (wchar_t& c : converted)
    if (c == L'/')
      c = L'\\';
  return name.size() > 1 && name[1] == ':' ? L"\\\\?\\" + converted : converted;
}

} // namespace

namespace test {

bool makeSparseFile(const std::string& name, std::uint64_t size, std::uint64_t offset,
                    const std::string& text) {
  HANDLE handle = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  bool made = ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  made = made && ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
         ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
  return ::CloseHandle(handle) && made;
}

bool linkFile(const std::string& existing, const std::string& name) {
  return ::CreateHardLinkW(wide(name).c_str(), wide(existing).c_str(), nullptr) != 0;
}

bool setModified(const std::string& name, std::int64_t modified) {
  HANDLE handle = ::CreateFileW(wide(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  const FILETIME stamp{static_cast<DWORD>(modified), static_cast<DWORD>(modified >> 32)};
  bool set = ::SetFileTime(handle, nullptr, nullptr, &stamp) != 0;
  return ::CloseHandle(handle) && set;
}

// The modification time of a file is counted in hundreds of nanoseconds.
std::int64_t modifiedUnitsPerSecond() { return 10000000; }

bool replaceFile(const std::string& from, const std::string& to) {
  return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace test

namespace {

// The Windows host's files with the console captured, so that a whole run can be checked.
class CapturingHost final : public Host {
public:
  void writeOut(const char* data, std::size_t size) override { out.append(data, size); }
  void writeErr(const char* data, std::size_t size) override { err.append(data, size); }
  void flushOut() override {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    return real.openRead(name);
  }
  std::unique_ptr<OutputFile> create(const std::string& name) override { return real.create(name); }
  bool sameFile(const std::string& first, const std::string& second) override {
    return real.sameFile(first, second);
  }
  std::optional<std::string> environment(const char*) override { return std::nullopt; }
  std::optional<std::string> foundName(const std::string& name) override {
    return real.foundName(name);
  }

  RealHost real;
  std::string out;
  std::string err;
};

// Everything a file holds, read through the host; nothing when it does not open.
std::optional<std::string> readAll(Host& host, const std::string& name) {
  std::unique_ptr<InputFile> file = host.openRead(name);
  if (file == nullptr)
    return std::nullopt;
  std::string content;
  char buffer[4096];
  for (std::size_t count; (count = file->read(buffer, sizeof buffer)) > 0;)
    content.append(buffer, count);
  return content;
}

bool writeAll(Host& host, const std::string& name, const std::string& content) {
  std::unique_ptr<OutputFile> file = host.create(name);
  if (file == nullptr)
    return false;
  file->write(content.data(), content.size());
  return file->close() && file->commit();
}

bool isFile(const std::string& name) {
  DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string backslashed(std::string name) {
  for (char& c : name)
    if (c == '/')
      c = '\\';
  return name;
}

// A program of four bytes at $1000, and its S-records.
const std::string program = " org $1000\n ldaa #1\n staa 0,x\n";
const std::string records = "S10710008601A700BA\nS5030001FB\n";

TEST(WindowsHost, FilesHoldTheBytesWrittenWithoutLineEndTranslation) {
  test::TempDir dir;
  RealHost host;
  const std::string bytes = std::string("one\ntwo\r\nthree\x1a\0four\n", 21);
  ASSERT_TRUE(writeAll(host, dir / "out.s19", bytes));
  EXPECT_EQ(bytes, dir.read("out.s19"));
  EXPECT_EQ(bytes, readAll(host, dir / "out.s19"));
  // A record file written by a whole run has the same line ends as everywhere.
  CapturingHost run;
  dir.write("prog.zlk", program);
  EXPECT_EQ(0, runAssembler(run, {"-q", "-s", dir / "prog.zlk"})) << run.out;
  EXPECT_EQ(records, dir.read("prog.s19"));
}

TEST(WindowsHost, NamesWithEitherSeparatorDriveLettersAndAnyCase) {
  test::TempDir dir;
  dir.write("Inc/Sub/Defs.zlk", "value equ 1\n");
  RealHost host;
  // The temporary directory is a whole path with a drive letter, C:\...
  ASSERT_EQ(':', dir.path()[1]);
  const std::string names[] = {
      dir / "Inc/Sub/Defs.zlk",
      backslashed(dir / "Inc/Sub/Defs.zlk"),
      dir / "INC\\sub/DEFS.ZLK",
      dir / "inc/./sub/../Sub/defs.zlk",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ("value equ 1\n", readAll(host, name));
    EXPECT_TRUE(host.sameFile(name, dir / "Inc/Sub/Defs.zlk"));
  }
}

TEST(WindowsHost, IncludePathsAndIncludeLinesWithBackslashesAndDriveLetters) {
  test::TempDir dir;
  dir.write("INC/LOW.ZLK", " fcb 1\n");
  dir.write("inc/deep/high.zlk", " fcb 2\n");
  dir.write("src/prog.zlk", " org $10\n include \"low.zlk\"\n include \"deep\\high.zlk\"\n"
                            " include \"" +
                                backslashed(dir / "inc/low.zlk") + "\"\n");
  // The path element ends in a backslash, so none is added; the file's name is in lower case.
  CapturingHost run;
  const std::string path = "-I" + backslashed(dir / "INC") + "\\";
  EXPECT_EQ(0, runAssembler(run, {"-q", path, backslashed(dir / "src/prog.zlk")})) << run.out;
  EXPECT_EQ(test::bytes({1, 2, 1}), dir.read("src/prog.bin"));
}

// A directory chain whose whole path is well over 260 characters, made with the prefix that
// lifts the limit.
std::string longDirectory(const test::TempDir& dir) {
  std::string path = backslashed(dir.path());
  for (int level = 0; level < 12; ++level) {
    path += "\\a-directory-name-of-some-length";
    std::wstring wide(path.begin(), path.end());
    ::CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr);
  }
  return path;
}

void removeLongDirectory(const test::TempDir& dir, std::string path) {
  while (path.size() > dir.path().size()) {
    std::wstring wide(path.begin(), path.end());
    ::RemoveDirectoryW((L"\\\\?\\" + wide).c_str());
    path.resize(path.rfind('\\'));
  }
}

TEST(WindowsHost, NamesLongerThan260Characters) {
  test::TempDir dir;
  const std::string deep = longDirectory(dir);
  ASSERT_GT(deep.size(), 300u);
  CapturingHost run;
  ASSERT_TRUE(writeAll(run.real, deep + "\\prog.zlk", program));
  EXPECT_EQ(program, readAll(run.real, deep + "/PROG.ZLK"));
  EXPECT_EQ(0, runAssembler(run, {"-q", "-s", deep + "\\prog.zlk"})) << run.out;
  EXPECT_EQ(records, readAll(run.real, deep + "\\prog.s19"));
  EXPECT_NE(std::nullopt, readAll(run.real, deep + "\\prog.lst"));
  for (const char* name : {"prog.zlk", "prog.s19", "prog.lst"}) {
    EXPECT_TRUE(::DeleteFileW(wide(deep + "\\" + name).c_str())) << name;
  }
  // A name that fits the limit, beside which the replacement's longer name would not.
  std::string edge = backslashed(dir.path()) + "\\";
  edge += std::string(250 - edge.size(), 'n');
  ASSERT_TRUE(writeAll(run.real, edge, "edge the limit\n"));
  EXPECT_EQ("edge the limit\n", readAll(run.real, edge));
  EXPECT_TRUE(::DeleteFileW(wide(edge).c_str()));
  removeLongDirectory(dir, deep);
}

TEST(WindowsHost, DevicesAreWrittenInPlaceAndNeverTheSameFile) {
  RealHost host;
  EXPECT_TRUE(writeAll(host, "NUL", "anything\n"));
  EXPECT_TRUE(writeAll(host, "nul", "anything\n"));
  EXPECT_FALSE(host.sameFile("NUL", "nul"));
  EXPECT_EQ(nullptr, host.openRead("NUL"));
}

TEST(WindowsHost, AnOutputReplacesTheOldFileWholeOnlyWhenCommitted) {
  test::TempDir dir;
  dir.write("out.s19", "the earlier object\n");
  RealHost host;
  {
    std::unique_ptr<OutputFile> failing = host.create(dir / "OUT.S19");
    ASSERT_NE(nullptr, failing);
    failing->write("half", 4);
    EXPECT_TRUE(failing->close());
  }
  EXPECT_EQ("the earlier object\n", dir.read("out.s19"));
  EXPECT_EQ(std::set<std::string>{"out.s19"}, dir.names()) << "no replacement is left behind";
  std::unique_ptr<OutputFile> file = host.create(dir / "out.s19");
  ASSERT_NE(nullptr, file);
  file->write("new\n", 4);
  ASSERT_TRUE(file->close());
  EXPECT_EQ("the earlier object\n", dir.read("out.s19")) << "not in place before the commit";
  EXPECT_EQ(2u, dir.names().size()) << "the replacement beside it";
  ASSERT_TRUE(file->commit());
  EXPECT_EQ("new\n", dir.read("out.s19"));
  EXPECT_EQ(std::set<std::string>{"out.s19"}, dir.names());
}

TEST(WindowsHost, SameFileByIdentityOrByWholeNewName) {
  test::TempDir dir;
  dir.write("a.zlk", " nop\n");
  dir.write("b.zlk", " nop\n");
  ASSERT_TRUE(
      ::CreateHardLinkW(wide(dir / "link.zlk").c_str(), wide(dir / "a.zlk").c_str(), nullptr));
  RealHost host;
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  const Case cases[] = {
      {dir / "a.zlk", backslashed(dir / "A.ZLK"), true},
      {dir / "a.zlk", dir / "sub/../a.zlk", true},
      {dir / "a.zlk", dir / "link.zlk", true},
      {dir / "a.zlk", dir / "b.zlk", false},
      {dir / "new.lst", backslashed(dir / "NEW.LST"), true},
      {dir / "new.lst", dir / "new.bin", false},
      {dir / "new.lst", dir / "a.zlk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    EXPECT_EQ(c.same, host.sameFile(c.first, c.second));
  }
}

TEST(WindowsHost, MissingFilesAndDirectories) {
  test::TempDir dir;
  dir.write("sub/x.zlk", program);
  RealHost host;
  for (const std::string& name : {dir / "missing.zlk", dir / "sub", dir.path(), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nullptr, host.openRead(name));
  }
  EXPECT_EQ(nullptr, host.create(dir / "sub"));
  EXPECT_EQ(nullptr, host.create(dir / "no/such/dir/x.lst"));
  // The same faults in whole runs give the messages and exit codes of every host.
  struct Case {
    std::vector<std::string> arguments;
    std::string console;
  };
  const std::string sub = dir / "sub";
  const Case cases[] = {
      {{"-q", dir / "missing"}, "Can't open source file " + dir / "missing.s.\n"},
      {{"-q", sub}, "Can't open source file " + sub + ".s.\n"},
      {{"-q", "-l" + sub, sub + "/x"}, "Can't create output file " + sub + ".\n"},
      {{"-q", "-o" + dir / "no/x.bin", sub + "/x"},
       "Can't create output file " + dir / "no/x.bin.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    CapturingHost run;
    EXPECT_EQ(2, runAssembler(run, c.arguments));
    EXPECT_EQ(c.console, run.out);
  }
}

// The places that only the test's caller can make: tests/wine_check.sh mounts a full file
// system and a read-only one and links a name to /dev/full.
std::optional<std::string> preparedPlace(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

TEST(WindowsHost, AFullDiskFailsTheWriteAndLeavesNoObject) {
  std::optional<std::string> full = preparedPlace("ZELK_TEST_FULL_DIR");
  if (!full)
    GTEST_SKIP() << "ZELK_TEST_FULL_DIR names no full file system";
  test::TempDir dir;
  // A binary object of 64 KiB, from $0000 to $ffff.
  dir.write("prog.zlk", " org 0\n fcb 1\n org $ffff\n fcb 2\n");
  RealHost host;
  EXPECT_FALSE(writeAll(host, *full + "\\plain.bin", std::string(256 * 1024, 'x')));
  EXPECT_FALSE(isFile(*full + "\\plain.bin"));
  CapturingHost run;
  const std::string object = *full + "\\prog.bin";
  EXPECT_EQ(2, runAssembler(run, {"-q", "-o" + object, dir / "prog"}));
  EXPECT_EQ("Can't write output file " + object + ".\n", run.out);
  EXPECT_FALSE(isFile(object)) << "no partial object is left";
}

TEST(WindowsHost, AFullDeviceFailsTheWriteAndIsKept) {
  std::optional<std::string> device = preparedPlace("ZELK_TEST_FULL_DEVICE");
  if (!device)
    GTEST_SKIP() << "ZELK_TEST_FULL_DEVICE names no full device";
  test::TempDir dir;
  dir.write("prog.zlk", program);
  CapturingHost run;
  EXPECT_EQ(2, runAssembler(run, {"-q", "-s", "-o" + *device, dir / "prog"}));
  EXPECT_EQ("Can't write output file " + *device + ".\n", run.out);
  EXPECT_NE(nullptr, run.create(*device)) << "the device is still there";
}

TEST(WindowsHost, AReadOnlyDirectoryTakesNoOutput) {
  std::optional<std::string> readOnly = preparedPlace("ZELK_TEST_READONLY_DIR");
  if (!readOnly)
    GTEST_SKIP() << "ZELK_TEST_READONLY_DIR names no read-only directory";
  test::TempDir dir;
  dir.write("prog.zlk", program);
  RealHost host;
  EXPECT_EQ(nullptr, host.create(*readOnly + "\\x.lst"));
  for (const char* option : {"-l", "-o"}) {
    SCOPED_TRACE(option);
    CapturingHost run;
    const std::string name = *readOnly + "\\out.x";
    EXPECT_EQ(2, runAssembler(run, {"-q", option + name, dir / "prog"}));
    EXPECT_EQ("Can't create output file " + name + ".\n", run.out);
  }
}

} // namespace
} // namespace zelk
