// The fixed limits of the language, each at the limit and one past it, through whole runs.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i)
    result += text;
  return result;
}

// "a,b,c,..." with count names made of prefix and a number.
std::string nameList(const std::string& prefix, int count) {
  std::string list;
  for (int i = 1; i <= count; ++i)
    list += (i > 1 ? "," : "") + prefix + std::to_string(i);
  return list;
}

// A name of length characters: a letter and then digits.
std::string name(std::size_t length) {
  std::string text = "n";
  while (text.size() < length)
    text += static_cast<char>('0' + text.size() % 10);
  return text;
}

// A macro body of exactly size bytes: lines of 100 bytes (newline included) that each place one
// nop, then one shorter line for the rest.
std::string macroBody(std::size_t size) {
  std::string line = " nop ;" + std::string(93, 'p') + "\n";
  std::string body;
  while (size - body.size() >= line.size() + 10)
    body += line;
  std::size_t rest = size - body.size();
  return body + " nop ;" + std::string(rest - 7, 'p') + "\n";
}

// A chain of files: prog.zlk includes f1.zlk, which includes f2.zlk, ..., down to fN.zlk,
// which places one byte.
std::map<std::string, std::string> includeChain(int nested) {
  auto fileName = [](int level) {
    std::string name = "f";
    name += std::to_string(level);
    name += ".zlk";
    return name;
  };
  std::map<std::string, std::string> files;
  for (int level = 1; level < nested; ++level) {
    std::string line = " include \"";
    line += fileName(level + 1);
    line += "\"\n";
    files[fileName(level)] = line;
  }
  files[fileName(nested)] = " db 1\n";
  return files;
}

// A macro that invokes itself until levels expansions are open, and there includes leaf.zlk.
std::string macroThenInclude(int levels) {
  return "depth set 0\nr macro\ndepth set depth+1\n if depth>=" + std::to_string(levels) +
         "\n include \"leaf.zlk\"\n exitm\n endif\n r\n endm\n r\n";
}

TEST(Limits, EachLimitHoldsAtItsValueAndFailsOnePast) {
  struct Case {
    const char* limit;
    std::string source;
    std::map<std::string, std::string> files;
    int exitCode;
    std::string message; // a line the console must show; empty for none
    std::string object;  // the binary object of a run without errors
  };
  const std::string name31 = name(31);
  const std::string line251 = " db 1 ;" + std::string(251 - 7, 'c');
  const Case cases[] = {
      // An identifier keeps 31 characters; the 32nd begins the next token, here the mnemonic.
      {"identifier of 31",
       name31 + " equ 5\n dw " + name31 + "\n",
       {},
       0,
       "",
       std::string("\x00\x05", 2)},
      {"identifier of 32",
       name31 + "q equ 5\n",
       {},
       3,
       "1:" + name31 + "q<< equ 5\n\"prog.zlk\",1 : Invalid mnemonic.\n",
       ""},
      // A line holds 251 characters, so the longest string on an fcc line has 244; with one more
      // the closing quote falls onto the next piece of the line, which is not counted as a line.
      {"string of 244 on a full line",
       " fcc \"" + std::string(244, 's') + "\"\n",
       {},
       0,
       "",
       std::string(244, 's')},
      {"string past the line",
       " fcc \"" + std::string(245, 's') + "\"\n",
       {},
       3,
       "1: fcc \"" + std::string(245, 's') + "<<\n\"prog.zlk\",1 : Invalid format.\n",
       ""},
      {"line of 251", line251 + "\n", {}, 0, "", "\x01"},
      {"line of 252",
       line251 + "5\n",
       {},
       3,
       "1:5<<\n\"prog.zlk\",1 : Expecting label or opcode.\n",
       ""},
      // Before each line is stored, 256 of the 5000 body bytes must be free; endm is a line too.
      {"macro body of 4744",
       "m macro\n" + macroBody(4744) + " endm\n m\n",
       {},
       0,
       "",
       std::string(48, '\x01')},
      {"macro body of 4745",
       "m macro\n" + macroBody(4745) + " endm\n m\n",
       {},
       4,
       "\"prog.zlk\",50 : No memory.\n",
       ""},
      {"9 parameters",
       "m macro " + nameList("p", 9) + "\n db p9,p1\n endm\n m 1,2,3,4,5,6,7,8,9\n",
       {},
       0,
       "",
       "\x09\x01"},
      {"10 parameters",
       "m macro " + nameList("p", 10) + "\n endm\n",
       {},
       4,
       "\"prog.zlk\",1 : No memory.\n",
       ""},
      {"20 local names",
       "m macro\n local " + nameList("l", 20) + "\nl20 db 7\n dw l20\n endm\n m\n",
       {},
       0,
       "",
       std::string("\x07\x00\x00", 3)},
      {"21 local names",
       "m macro\n local " + nameList("l", 21) + "\n endm\n",
       {},
       4,
       "\"prog.zlk\",2 : No memory.\n",
       ""},
      // 21 input levels: the main file and 20 nested ones, files and expansions alike.
      {"20 nested includes", " include \"f1.zlk\"\n", includeChain(20), 0, "", "\x01"},
      {"21 nested includes", " include \"f1.zlk\"\n", includeChain(21), 3,
       "\"f20.zlk\",1 : Include file nesting limit reached.\n", ""},
      {"19 expansions and an include",
       macroThenInclude(19),
       {{"leaf.zlk", " db 1\n"}},
       0,
       "",
       "\x01"},
      {"20 expansions and an include",
       macroThenInclude(20),
       {{"leaf.zlk", " db 1\n"}},
       3,
       "\"prog.zlk\",10 (r) : Include file nesting limit reached.\n",
       ""},
      // Nine if blocks nest; the tenth opens none, so nine endif lines close them all.
      {"9 nested ifs",
       repeated(" if 1\n", 9) + " db 9\n" + repeated(" endif\n", 9),
       {},
       0,
       "",
       "\x09"},
      {"10 nested ifs",
       repeated(" if 1\n", 10) + " db 9\n" + repeated(" endif\n", 9),
       {},
       3,
       "\"prog.zlk\",10 : Stack overflow.\n",
       ""},
      {"100 values", " db " + repeated("1,", 99) + "1\n", {}, 0, "", std::string(100, '\x01')},
      {"101 values",
       " db " + repeated("1,", 100) + "1\n",
       {},
       3,
       "\"prog.zlk\",1 : Stack overflow.\n",
       ""},
      // An expression opens a parser state for its kind, one per parenthesis and one for the
      // number: 47 parentheses fill 49 states and the 48th is refused.
      {"47 parentheses",
       "v equ " + repeated("(", 47) + "7" + repeated(")", 47) + "\n db v\n",
       {},
       0,
       "",
       "\x07"},
      {"48 parentheses",
       "v equ " + repeated("(", 48) + "7" + repeated(")", 48) + "\n",
       {},
       3,
       "\"prog.zlk\",1 : Stack overflow.\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    test::Result r = test::assemble(c.source, {}, "prog.zlk", c.files);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.console;
    if (!c.message.empty()) {
      EXPECT_THAT(r.console, HasSubstr(c.message));
    }
    if (c.exitCode == 0 && !c.object.empty()) {
      EXPECT_EQ(c.object, r.file("prog.bin"));
    }
    if (c.exitCode != 0) {
      EXPECT_EQ(0u, r.host.files.count("prog.bin")) << "a failed run writes no object";
    }
  }
}

TEST(Limits, NamesOfFilesAndTheIncludePathAreNeverCut) {
  // An include name far past 78 characters, found through an include path far past 255.
  std::string directory = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::string file = std::string(100, 'f') + ".zlk";
  std::string path = std::string(200, 'x') + ";" + directory;
  test::Result r = test::assemble(" include \"" + file + "\"\n", {"-I" + path}, "prog.zlk",
                                  {{directory + "/" + file, " db 3\n"}});
  EXPECT_EQ(0, r.exitCode) << r.console;
  EXPECT_EQ("\x03", r.file("prog.bin"));
  EXPECT_THAT(r.console, Not(HasSubstr("File not found")));
}

} // namespace
} // namespace zelk
