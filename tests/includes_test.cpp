// Include files found next to the file that includes them, when the include path finds none.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using ::testing::HasSubstr;

TEST(Includes, AFileTheSearchDoesNotFindIsTriedNextToItsIncluder) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
    // The bytes expected in out.bin. They come from a C string, which ends at its first zero byte,
    // so a row that needs one must give the length as well.
    std::string object;
  };
  // Each candidate defs.zlk gives value a different number, so the byte placed by db shows which
  // file was read: 1 for the name as written, 2 beside the main file, 3 from -Iinc. No row sets
  // the name as written against the include path.
  const Case cases[] = {
      {"beside the main file",
       {},
       {{"src/main.zlk", " include \"defs.zlk\"\n db value\n"}, {"src/defs.zlk", "value equ 2\n"}},
       "\x02"},
      {"a chain three deep, each next to the one before",
       {},
       {{"src/main.zlk", " include \"lib/a.zlk\"\n db a,b,c\n"},
        {"src/lib/a.zlk", "a equ 1\n include \"b.zlk\"\n"},
        {"src/lib/b.zlk", "b equ 2\n include \"c.zlk\"\n"},
        {"src/lib/c.zlk", "c equ 3\n"}},
       "\x01\x02\x03"},
      {"the name as written wins",
       {},
       {{"src/main.zlk", " include \"defs.zlk\"\n db value\n"},
        {"src/defs.zlk", "value equ 2\n"},
        {"defs.zlk", "value equ 1\n"}},
       "\x01"},
      {"the include path wins",
       {"-Iinc"},
       {{"src/main.zlk", " include \"defs.zlk\"\n db value\n"},
        {"src/defs.zlk", "value equ 2\n"},
        {"inc/defs.zlk", "value equ 3\n"}},
       "\x03"},
      {"an object file beside the main file",
       {},
       {{"src/main.zlk", " include \"data.bin\"\n"}, {"src/data.bin", "\x11\x22"}},
       "\x11\x22"},
      {"a main file found without regard to case",
       {},
       {{"Src/Main.zlk", " include \"defs.zlk\"\n db value\n"}, {"Src/defs.zlk", "value equ 4\n"}},
       "\x04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = c.options;
    // The fixed output name lets every row be read back in the same way, wherever its main file
    // lies.
    arguments.insert(arguments.end(), {"-q", "-oout.bin", "src/main.zlk"});
    test::Result r = test::runInMemory(arguments, c.files);
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.object, r.file("out.bin"));
  }
}

TEST(Includes, AFileFoundNowhereIsStillNotFound) {
  // Only the includer's own directory is tried, not the directories below it.
  test::Result r =
      test::runInMemory({"-q", "src/main.zlk"}, {{"src/main.zlk", " include \"none.zlk\"\n"},
                                                 {"src/other/none.zlk", "\n"}});
  EXPECT_EQ(3, r.exitCode);
  // The failed include line still counts as read.
  EXPECT_EQ("1: include \"none.zlk\"\n\"src/main.zlk\",1 : File not found.\n"
            "1 lines read, 1 error in pass 1.\n",
            r.console);
}

TEST(Program, IncludesNextToTheirIncluderAreFoundFromAnotherDirectory) {
  test::TempDir dir;
  dir.write("project/src/main.zlk", " include \"defs.inc\"\n db value\n");
  dir.write("project/src/defs.inc", "value equ 9\n");
  // The program runs in the directory above project, so defs.inc is not there under the name as
  // written and must be found beside main.zlk.
  test::Process r = test::runZelk({"-q", "-s", "project/src/main.zlk"}, dir.path());
  EXPECT_EQ(0, r.exitCode) << r.out;
  // The record holds count 04, address 0000, data 09 and a checksum: 04 + 00 + 00 + 09 = 0D, whose
  // complement is F2. The output is written beside the source, not in the working directory.
  EXPECT_THAT(dir.read("project/src/main.s19"), HasSubstr("S104000009F2\n"));
}

} // namespace
} // namespace zelk
