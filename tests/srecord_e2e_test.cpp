// The object files against an independent reader: the real program writes S-records, Intel hex
// and a binary of the same source; srecord's srec_info must accept both record files and find
// the data where the source put it, and srec_cat must turn each record file into the very
// binary the program wrote.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zelk {
namespace {

struct Command {
  int exitCode = -1;
  std::string out;
};

// Runs a shell command; its error stream is dropped (srecord warns that our files have no
// header record, which neither format needs).
Command run(const std::string& command) {
  Command result;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr)
    return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    result.out += buffer;
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool srecordAvailable() {
  return run("srec_info -version").exitCode == 0 && run("srec_cat -version").exitCode == 0;
}

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

struct RoundTrip {
  const char* name;
  const char* source;
  std::vector<std::string> options;
  // The data blocks as srec_info lists them, worked out from the source.
  const char* blocks;
  int start; // the start address a reader finds, or -1 for none
  std::uint8_t fill;
  std::uint32_t first; // the binary's range
  std::uint32_t last;
};

TEST(SrecordEndToEnd, RecordFilesReadBackAsTheBinary) {
  if (!srecordAvailable())
    GTEST_SKIP() << "srec_info and srec_cat (srecord) are not installed";
  const RoundTrip cases[] = {
      {"gaps, boundaries and the last location",
       "        org     $0010\n"
       "start   ldx     #$1234\n"
       "        ds      61              ; on to $4f, across $20 and $40\n"
       "        org     $0100           ; after a gap\n"
       "        db      \"ZELK\",0\n"
       "        org     $fff0\n"
       "        dw      1,2,3,4,5,6,7,start\n"
       "        end     start\n",
       {},
       "Data:   0010 - 004F\n"
       "        0100 - 0104\n"
       "        FFF0 - FFFF\n",
       0x0010,
       0xff,
       0x0010,
       0xffff},
      {"gaps filled with zeros and no start address (-z)",
       "        org     $8000\n"
       "        db      1,2,3\n"
       "        org     $8010\n"
       "        fcb     4\n",
       {"-z"},
       "Data:   8000 - 8002\n"
       "        8010 - 8010\n",
       0x0000,
       0x00,
       0x8000,
       0x8010},
      {"a word that wraps from the last location to the first",
       "        org     $ffff\n"
       "        dw      $1234\n"
       "        end     $ffff           ; the same as no start address\n",
       {},
       "Data:   0000 - 0000\n"
       "        FFFF - FFFF\n",
       -1,
       0xff,
       0x0000,
       0xffff},
      {"a data segment, and a bss segment that takes no room",
       "        org     $e000\n"
       "reset   ldaa    #1\n"
       "        data\n"
       "        org     $e020           ; exactly one record\n"
       "        ds      32\n"
       "        bss\n"
       "        org     $e100\n"
       "        ds      $100\n"
       "        code\n"
       "        rts\n"
       "        end     reset\n",
       {},
       "Data:   E000 - E002\n"
       "        E020 - E03F\n",
       0xe000,
       0xff,
       0xe000,
       0xe03f},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write("prog.zlk", c.source);
    for (const char* format : {"-s", "-s2", "-s0"}) {
      std::vector<std::string> arguments = c.options;
      arguments.insert(arguments.end(), {"-q", format, "prog.zlk"});
      test::Process assembled = test::runZelk(arguments, dir.path());
      ASSERT_EQ(0, assembled.exitCode) << format << "\n" << assembled.out;
    }
    const std::string binary = dir.read("prog.bin");
    ASSERT_EQ(c.last - c.first + 1, binary.size());

    struct Reading {
      const char* file;
      const char* format; // srecord's name for the format
      const char* title;
    };
    const Reading readings[] = {{"prog.s19", "", "Format: Motorola S-Record\n"},
                                {"prog.hex", " -intel", "Format: Intel Hexadecimal (MCS-86)\n"}};
    for (const Reading& r : readings) {
      SCOPED_TRACE(r.file);
      // The name quoted for the shell, then the format option.
      std::string file = dir / r.file;
      file.insert(0, 1, '\'');
      file += '\'';
      file += r.format;
      Command info = run("srec_info " + file);
      EXPECT_EQ(0, info.exitCode);
      // A zero start is what an Intel hex file without a start address holds, and srec_info
      // shows none for it.
      bool startShown = c.start >= 0 && !(c.start == 0 && std::string(r.format) == " -intel");
      std::string startLine =
          startShown
              ? "Execution Start Address: " + hex(static_cast<std::uint32_t>(c.start), 8) + "\n"
              : "";
      EXPECT_EQ(r.title + startLine + c.blocks, info.out);

      const std::string out = dir / (std::string(r.file) + ".bin");
      Command converted =
          run("srec_cat " + file + " -fill 0x" + hex(c.fill, 2) + " 0x" + hex(c.first, 4) + " 0x" +
              hex(c.last + 1, 5) + " -offset -0x" + hex(c.first, 4) + " -o '" + out + "' -binary");
      EXPECT_EQ(0, converted.exitCode);
      EXPECT_TRUE(binary == dir.read(std::string(r.file) + ".bin"));
    }
  }
}

} // namespace
} // namespace zelk
