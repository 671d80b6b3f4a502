#pragma once

#include "driver/run.h"
#include "host/memory_host.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelk::test {

/// What a whole assembly run left behind.
struct Result {
  int exitCode = 0;
  std::string console;  ///< standard output
  std::string progress; ///< standard error
  MemoryHost host;      ///< the files after the run

  /// The content of a file the run wrote (empty when there is none).
  std::string file(const std::string& name) const;
  /// The listing, named after the source unless given.
  std::string listing(const std::string& name = "prog.lst") const { return file(name); }
};

/// Runs the assembler in-process with arguments on a memory host holding files, taking paths.
Result runInMemory(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& files = {},
                   Paths paths = defaultPaths);

/// Assembles source as the file name with the given options (the name is appended).
Result assemble(const std::string& source, std::vector<std::string> options = {},
                const std::string& name = "prog.zlk",
                const std::map<std::string, std::string>& moreFiles = {});

/// n empty lines, to put a statement on a given line number.
std::string blankLines(int n);

/// The bytes with the given values, as an object file holds them.
std::string bytes(std::initializer_list<int> values);
/// A memory host whose prog.zlk cannot be opened any more once pass 1 has read it: the run opens
/// it when it finds it, reads pass 1 from that open, and opens it again for pass 2.
class VanishingHost final : public MemoryHost {
public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    if (name == "prog.zlk" && ++opened == 2)
      return nullptr;
    return MemoryHost::openRead(name);
  }
  int opened = 0;
};

/// A source and the binary object it assembles to without an error.
struct ObjectCase {
  const char* source;
  std::string object;
};
/// Assembles each case (with no options) and checks its exit code 0 and its object prog.bin.
void expectObjects(const std::vector<ObjectCase>& cases);

/// The console of a run after its sign-on line.
std::string afterSignOn(const Result& r);

// Listing lines of a page 79 columns wide without cycle counts: the source text stands in
// column 24, after the macro mark in column 23.

/// The three header lines of a page, caption centred in dashes; every page but the first
/// begins with a form feed.
std::string pageHeader(int page, const std::string& caption = "PROG.ZLK");
/// A statement line with an address: bytes as hexadecimal text (at most 16 digits), the mark
/// and the text.
std::string codeLine(unsigned address, const std::string& bytes, const std::string& text,
                     char mark = ' ');
/// A statement line without address and bytes.
std::string textLine(const std::string& text, char mark = ' ');
/// The line of an equate or org, showing its 16-bit value.
std::string valueLine(unsigned value, const std::string& text, char mark = ' ');
/// A line of a structure definition that shows an offset; it never carries a macro mark.
std::string structLine(unsigned offset, const std::string& text);

/// The content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// What the real zelk program printed and returned.
struct Process {
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// A temporary directory, removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The full name of a file in the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  /// Writes a file (creating directories on the way).
  void write(const std::string& name, const std::string& content) const;
  /// Reads a file; empty when it does not exist.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  /// The names in the directory itself (not below it).
  std::set<std::string> names() const { return namesIn(path_); }
  /// The names in a directory (not below it).
  static std::set<std::string> namesIn(const std::string& directory);

private:
  std::string path_;
};

/// Runs the built zelk binary in directory with arguments; environment entries are "NAME=value"
/// (INCLUDE is removed from the inherited environment unless given).
Process runZelk(const std::vector<std::string>& arguments, const std::string& directory,
                const std::vector<std::string>& environment = {});

/// Runs zelk as runZelk does with the size of files it writes limited to limit bytes (as with
/// ulimit -f), and with the signal of that limit (SIGXFSZ) at its default, which ends a program
/// that writes past the limit unless the program itself sees to it.
Process runZelkWithFileSizeLimit(std::uint64_t limit, const std::vector<std::string>& arguments,
                                 const std::string& directory);

/// Runs command (a program, found on PATH when its name has no slash, and its arguments) in
/// directory, with the environment as for runZelk and standard input read from inputFile when
/// one is named; exit code -1 when it could not be started.
Process runProgram(const std::vector<std::string>& command, const std::string& directory,
                   const std::vector<std::string>& environment = {},
                   const std::string& inputFile = "");

/// The regular files of directory (not below it) by name, with their contents, leaving out the
/// outputs of a source beside it (prog.lst, prog.s19, prog.dbg, ... next to prog.zlk): what a
/// user's run there, as the README's tour makes, leaves behind.
std::map<std::string, std::string> sourceFilesIn(const std::string& directory);

} // namespace zelk::test
