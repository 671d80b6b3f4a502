/*
 * Checks the object writers from single record lines up to whole program runs. The fixture tests
 * fill the image directly, write to a host held in memory and compare the exact file text, console
 * output and listing. The failure tests expect a RunAbort or its exit code, and an earlier file
 * left alone. The last test writes one image in all three formats and lets outside tools turn the
 * record files back into binary. As the writer leaves a closed but uncommitted file in the run,
 * tests that read a new result commit it themselves.
 */
#include "image/object_writers.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "driver/run.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace zelk {
namespace {

constexpr ObjectFormat binary = ObjectFormat::Binary;
constexpr ObjectFormat sRecords = ObjectFormat::SRecords;
constexpr ObjectFormat intelHex = ObjectFormat::IntelHex;

std::string repeat(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i)
    all += text;
  return all;
}

// A run after pass 2: its listing goes to the memory file prog.lst (page 1's header already
// written) and its object file is prog.obj.
class ObjectWriterTest : public ::testing::Test {
protected:
  ObjectWriterTest() {
    as.run.listingStream = as.host.create("prog.lst");
    as.run.listing = as.run.listingStream.get();
    as.run.pageNumber = 1;
    as.run.pageLine = 0;
    as.options.objectName = "prog.obj";
  }

  // The address has 16 bits, so the step after 0xffff goes to 0x0000; a list that ran past the top
  // would go on there.
  void put(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
      as.image.put(address++, byte);
  }

  // Writes the object file and returns it; "(none)" when no file was made.
  std::string write(ObjectFormat format, std::uint32_t size = 65536) {
    // Committing stands in for the end of a good run and puts the text under its name in
    // host.files. A binary without code leaves objectFile null, so the lookup then finds an
    // earlier file of that name or nothing.
    writeObjectFile(as, format, size);
    if (as.run.objectFile != nullptr) {
      EXPECT_TRUE(as.run.objectFile->commit());
    }
    // A pointer left over from this call would make a later call that creates no file look as if
    // it had made one.
    as.run.objectFile.reset();
    auto found = host.files.find("prog.obj");
    return found == host.files.end() ? "(none)" : found->second;
  }

  // The exit code of the run ended by writing the object file, or -1 when it went on.
  int abortCode(ObjectFormat format) {
    // Creation fails in the constructor of ObjectFile and a bad write shows up when it is closed;
    // both throw, so one handler serves for both.
    try {
      writeObjectFile(as, format, 65536);
    } catch (const RunAbort& abort) {
      return abort.exitCode;
    }
    return -1;
  }

  // The listing as written so far; it is not in place before the run's end.
  std::string listing() const { return host.writing.at("prog.lst"); }

  Assembler as;
  // Bound to the host that the default Assembler owns, so `as` has to be declared, and thereby
  // built, first.
  MemoryHost& host = *as.ownHost;
};

TEST_F(ObjectWriterTest, RecordsOfASmallProgram) {
  struct Case {
    const char* name;
    ObjectFormat format;
    bool code;
    // 0xffff means no start address. S-records then get no S9 line unless the fill is 0x00, which
    // makes the start 0; Intel hex ends with its type 01 record in either case, with address 0.
    std::uint16_t start;
    std::uint8_t fill;
    const char* expected;
  };
  // The S1 checksum is the ones' complement of the sum: 05+10+00+86+01 = 9C gives 63. Intel hex
  // takes the two's complement: 02+10+00+00+86+01 = 99 gives 67. The S5 line counts the data
  // records, so one record sums to 03+00+01 = 04 and gives FB.
  const Case cases[] = {
      {"s-records", sRecords, true, 0xffff, 0xff, "S1051000860163\nS5030001FB\n"},
      {"s-records, start", sRecords, true, 0x1000, 0xff,
       "S1051000860163\nS5030001FB\nS9031000EC\n"},
      {"s-records, -z", sRecords, true, 0xffff, 0x00, "S1051000860163\nS5030001FB\nS9030000FC\n"},
      {"s-records, -z, start", sRecords, true, 0x1000, 0x00,
       "S1051000860163\nS5030001FB\nS9031000EC\n"},
      {"s-records, no code", sRecords, false, 0xffff, 0xff, "S5030000FC\n"},
      {"s-records, no code, -z", sRecords, false, 0xffff, 0x00, "S5030000FC\nS9030000FC\n"},
      {"s-records, no code, start", sRecords, false, 0x1000, 0xff, "S5030000FC\nS9031000EC\n"},
      {"intel-hex", intelHex, true, 0xffff, 0xff, ":02100000860167\n:00000001FF\n"},
      {"intel-hex, start", intelHex, true, 0x1000, 0xff, ":02100000860167\n:00100001EF\n"},
      {"intel-hex, -z", intelHex, true, 0xffff, 0x00, ":02100000860167\n:00000001FF\n"},
      {"intel-hex, no code", intelHex, false, 0xffff, 0xff, ":00000001FF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one image. Without the reset, the rows without code would still find the two
    // bytes of the rows before them.
    as.image.reset(c.fill);
    as.options.fillValue = c.fill;
    as.location.startAddress = c.start;
    if (c.code)
      put(0x1000, {0x86, 0x01});
    EXPECT_EQ(c.expected, write(c.format));
    // Only the binary writer adds a summary to the listing, and record files print nothing unless
    // verbose is set.
    EXPECT_EQ("", listing());
    EXPECT_EQ("", host.out);
  }
}

// The 64 bytes from 0x1010 to 0x104f split at 0x1020 and 0x1040 into 16, 32 and 16. The S1 count
// also covers address and checksum, so 16 bytes give 13 and 32 give 23, where Intel hex has 10 and
// 20.
TEST_F(ObjectWriterTest, RecordsNeverCrossA32ByteBlock) {
  for (std::uint16_t address = 0x1010; address < 0x1050; ++address)
    put(address, {0x00});
  EXPECT_EQ("S1131010" + repeat("00", 16) + "CC\n" +     //
                "S1231020" + repeat("00", 32) + "AC\n" + //
                "S1131040" + repeat("00", 16) + "9C\n" + //
                "S5030003F9\n",
            write(sRecords));
  EXPECT_EQ(":10101000" + repeat("00", 16) + "D0\n" +     //
                ":20102000" + repeat("00", 32) + "B0\n" + //
                ":10104000" + repeat("00", 16) + "A0\n" + //
                ":00000001FF\n",
            write(intelHex));
}

TEST_F(ObjectWriterTest, NeighboursAcrossABlockBoundaryTakeTwoRecords) {
  // For 0x001f the block ends at 0x0020, so the search for an unused location has an empty range
  // and the record gets one byte, although the next location is written too.
  put(0x001f, {0xaa, 0xbb});
  EXPECT_EQ("S104001FAA32\nS1040020BB20\nS5030002FA\n", write(sRecords));
  EXPECT_EQ(":01001F00AA36\n:01002000BB24\n:00000001FF\n", write(intelHex));
}

TEST_F(ObjectWriterTest, NothingAtOrAboveTheMemorySizeIsWritten) {
  // The third byte lands on 0x0ff0, which is the size passed below and thus the first address left
  // out.
  put(0x0fee, {0x12, 0x34, 0x56});
  EXPECT_EQ("S1050FEE1234B7\nS5030001FB\n", write(sRecords, 0x0ff0));
  EXPECT_EQ(":020FEE001234BB\n:00000001FF\n", write(intelHex, 0x0ff0));
  EXPECT_EQ("\x12\x34", write(binary, 0x0ff0));
  // One summary after three writes, because the two record formats leave the listing alone.
  EXPECT_EQ("Wrote binary from address $0fee through $0fef.\nTotal size 2 bytes.\n\f", listing());
}

// The writer counts addresses in 32 bits: after 0xffff comes 65536, which equals the size and ends
// the loop, where a 16-bit counter would wrap to 0 and start over.
TEST_F(ObjectWriterTest, TheTopOfMemoryIsWritten) {
  put(0xffff, {0x5a});
  EXPECT_EQ("S104FFFF5AA3\nS5030001FB\n", write(sRecords));
  EXPECT_EQ(":01FFFF005AA7\n:00000001FF\n", write(intelHex));
}

TEST_F(ObjectWriterTest, VerboseRecordsNameTheFileAndTheStart) {
  as.options.verbose = true;
  as.location.startAddress = 0x1000;
  write(sRecords);
  // With no start address set, the zero fill alone makes the writer report a start of 0.
  as.location.startAddress = 0xffff;
  as.options.fillValue = 0x00;
  write(intelHex);
  EXPECT_EQ("Writing s-records file \"prog.obj\".\n"
            "Program start address is at $1000 (4096).\n"
            "Writing intel-hex file \"prog.obj\".\n"
            "Program start address is at $0000 (0).\n",
            host.out);
  EXPECT_EQ("", listing());
}

TEST_F(ObjectWriterTest, BinaryCoversTheWholeSpaceWithTheGapFilled) {
  struct Case {
    const char* name;
    std::uint8_t fill;
  };
  const Case cases[] = {{"fill 0xff", 0xff}, {"fill 0x00 (-z)", 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listing stream stays open across the cases and keeps adding to this text, so it is
    // emptied to compare each summary alone.
    host.writing["prog.lst"].clear();
    // Only the option changes; the image is not reset with the new fill. The gap must therefore
    // come from the option for locations marked unused, not from the bytes stored there.
    as.options.fillValue = c.fill;
    put(0x0000, {0x11});
    put(0xffff, {0x22});
    std::string expected(65536, static_cast<char>(c.fill));
    expected.front() = 0x11;
    expected.back() = 0x22;
    EXPECT_EQ(expected, write(binary));
    EXPECT_EQ("Wrote binary from address $0000 through $ffff.\nTotal size 65536 bytes.\n\f",
              listing());
  }
}

TEST_F(ObjectWriterTest, VerboseBinaryWithAStartAddress) {
  as.options.verbose = true;
  as.location.startAddress = 0x1000;
  put(0x1000, {0x86, 0x01});
  // Leaves 0x1002 unwritten, which appears in the file as the fill value 0xff and counts towards
  // the four bytes.
  put(0x1003, {0x39});
  EXPECT_EQ("\x86\x01\xff\x39", write(binary));
  const std::string summary = "Wrote binary from address $1000 through $1003.\n"
                              "Total size 4 bytes.\n"
                              "Program start address is at $1000 (4096).\n";
  EXPECT_EQ("Checking binary file boundaries.\n"
            "Writing binary file \"prog.obj\".\n" +
                summary,
            host.out);
  EXPECT_EQ(summary + "\f", listing());
  // Of the lines added here, the writer counts just the start address line, so pageLine goes from
  // 0 to 1.
  EXPECT_EQ(1, as.run.pageLine);
}

TEST_F(ObjectWriterTest, BinaryWithoutCodeMakesNoFile) {
  host.files["prog.obj"] = "older";
  as.options.verbose = true;
  EXPECT_EQ("older", write(binary));
  EXPECT_EQ("Checking binary file boundaries.\nNo code generated.\n", host.out);
  EXPECT_EQ("No code generated.\n\f", listing());

  // Now with no earlier file and with a start address, which is listed even when there is no code.
  host.files.erase("prog.obj");
  host.writing["prog.lst"].clear();
  as.options.verbose = false;
  as.location.startAddress = 0x0100;
  EXPECT_EQ("(none)", write(binary));
  EXPECT_EQ("No code generated.\nProgram start address is at $0100 (256).\n\f", listing());
}

TEST_F(ObjectWriterTest, ListingOnTheConsoleGetsNoBinarySummary) {
  as.run.listingStream = consoleOutput(as.host);
  // listing still points at the stream just replaced, so it must be set again before anything is
  // written through it.
  as.run.listing = as.run.listingStream.get();
  as.run.listingIsConsole = true;
  put(0x1000, {0x39});
  EXPECT_EQ("\x39", write(binary));
  EXPECT_EQ("", host.out);
}

TEST_F(ObjectWriterTest, UncreatableFileEndsTheRun) {
  host.uncreatable.insert("prog.obj");
  // The binary writer needs at least one used location; without code it returns before creating a
  // file and could not fail.
  put(0x1000, {0x39});
  for (ObjectFormat format : {binary, sRecords, intelHex}) {
    SCOPED_TRACE(static_cast<int>(format));
    host.out.clear();
    EXPECT_EQ(exitcode::file, abortCode(format));
    EXPECT_EQ("Can't create output file prog.obj.\n", host.out);
  }
}

TEST_F(ObjectWriterTest, FailedWriteKeepsTheEarlierFile) {
  put(0x1000, {0x39});
  for (ObjectFormat format : {binary, sRecords, intelHex}) {
    SCOPED_TRACE(static_cast<int>(format));
    host.out.clear();
    // A regular file on a full disk.
    host.files["prog.obj"] = "older";
    host.fullDevices.insert("prog.obj");
    // ObjectFile::write reports nothing, so the failure surfaces in close, which drops the file
    // before it prints the message and throws.
    EXPECT_EQ(exitcode::file, abortCode(format));
    EXPECT_EQ("Can't write output file prog.obj.\n", host.out);
    EXPECT_EQ("older", host.files["prog.obj"]);
    EXPECT_EQ(0u, host.writing.count("prog.obj")) << "what was written goes";
    // close hands the file to the run only on success, so nothing is left here that could be
    // committed over the earlier one.
    EXPECT_EQ(nullptr, as.run.objectFile);
  }
}

TEST(ObjectWriter, FailedWriteOfADevice) {
  for (ObjectFormat format : {binary, sRecords, intelHex}) {
    SCOPED_TRACE(static_cast<int>(format));
    // The Assembler works on this host instead of one of its own, so the host is declared first
    // and outlives it.
    MemoryHost device;
    device.fullDevices.insert("/dev/full");
    Assembler as(device);
    as.options.objectName = "/dev/full";
    as.image.put(0x1000, 0x39);
    int code = -1;
    try {
      writeObjectFile(as, format, 65536);
    } catch (const RunAbort& abort) {
      code = abort.exitCode;
    }
    EXPECT_EQ(exitcode::file, code);
    EXPECT_EQ("Can't write output file /dev/full.\n", device.out);
  }
}

// Whole runs: a failed object file ends an otherwise good run with exit code 2, and an earlier
// regular file keeps what it held.
TEST(ObjectWriter, FailedObjectFileFailsTheRun) {
  for (bool regular : {true, false}) {
    SCOPED_TRACE(regular ? "regular file" : "device");
    MemoryHost host;
    host.files["prog.zlk"] = "; nothing\n";
    if (regular)
      host.files["prog.s19"] = "older";
    host.fullDevices.insert("prog.s19");
    // A source without code still makes an S-record file, since the S5 line is written even for a
    // count of zero. A binary run would create no file and so have nothing to fail on.
    EXPECT_EQ(exitcode::file, runAssembler(host, {"-q", "-s", "prog.zlk"}));
    EXPECT_EQ("Can't write output file prog.s19.\n", host.out);
    EXPECT_EQ(regular ? 1u : 0u, host.files.count("prog.s19"));
    if (regular) {
      EXPECT_EQ("older", host.files["prog.s19"]);
    }
    EXPECT_TRUE(host.writing.empty());
  }
}

TEST(ObjectWriter, RealProgramKeepsADeviceItCouldNotWrite) {
  test::TempDir dir;
  dir.write("prog.zlk", "; nothing\n");
  // The object goes through a link to a full device; the link must survive the failure.
  std::filesystem::create_symlink("/dev/full", dir / "out.s19");
  test::Process r = test::runZelk({"-q", "-s", "-oout.s19", "prog"}, dir.path());
  EXPECT_EQ(exitcode::file, r.exitCode);
  EXPECT_EQ("Can't write output file out.s19.\n", r.out);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.s19"));
  // Makes sure that the device is still a character device and that no regular file has taken its
  // place.
  struct stat info;
  ASSERT_EQ(0, ::stat("/dev/full", &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// An independent reader of S-records and Intel hex: srecord's srec_info and srec_cat.
struct Command {
  // Stays -1 when the command could not be started or did not exit normally, so a check for 0
  // fails in those cases too.
  int status = -1;
  std::string output;
};

Command run(const std::string& command) {
  Command result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, got);
  // pclose returns a wait status, not the exit code, so it has to be decoded first.
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

TEST(ObjectWriter, SrecordReadsOurRecordsAsOurBinary) {
  if (std::system("command -v srec_cat >/dev/null 2>&1 && command -v srec_info >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "srec_cat and srec_info (package srecord) are not installed";
  struct Image {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> bytes;
    std::uint16_t start;
  };
  std::vector<Image> images = {
      {"a program with a gap", {}, 0x1000},
      {"single bytes at both ends and a block boundary",
       {{0x0000, 0x01}, {0x001f, 0x02}, {0x0020, 0x03}, {0x7fff, 0x04}, {0xffff, 0x05}},
       0xffff},
      {"scattered bytes", {}, 0x4321},
  };
  // These 36 bytes run past the block boundary at 0x1020, and the byte at 0x1100 leaves a gap, so
  // the binary needs fill where the record files have no data.
  for (std::uint16_t i = 0; i < 0x24; ++i)
    images[0].bytes.emplace_back(0x1000 + i, static_cast<std::uint8_t>(i * 7));
  images[0].bytes.emplace_back(0x1100, 0x39);
  // The fixed seed gives the same addresses and bytes on each run. Should an address come up
  // twice, the later byte replaces the earlier one in the image.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245 + 12345;
    images[2].bytes.emplace_back(static_cast<std::uint16_t>(seed >> 16),
                                 static_cast<std::uint8_t>(seed >> 8));
  }
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    Assembler as;
    as.location.startAddress = image.start;
    std::uint32_t first = 0xffff;
    std::uint32_t last = 0;
    for (auto [address, byte] : image.bytes) {
      as.image.put(address, byte);
      first = std::min<std::uint32_t>(first, address);
      last = std::max<std::uint32_t>(last, address);
    }
    test::TempDir dir;
    // Indexed by the value of the format, so the order has to match ObjectFormat: binary,
    // S-records, Intel hex.
    const char* names[] = {"prog.bin", "prog.s19", "prog.hex"};
    for (ObjectFormat format : {binary, sRecords, intelHex}) {
      as.options.objectName = names[static_cast<int>(format)];
      writeObjectFile(as, format, 65536);
      ASSERT_TRUE(as.run.objectFile->commit());
      as.run.objectFile.reset();
      dir.write(names[static_cast<int>(format)],
                as.ownHost->files.at(names[static_cast<int>(format)]));
    }
    for (ObjectFormat format : {sRecords, intelHex}) {
      SCOPED_TRACE(names[static_cast<int>(format)]);
      std::string input =
          dir / names[static_cast<int>(format)] + (format == intelHex ? " -intel" : "");
      Command info = run("srec_info " + input);
      EXPECT_EQ(0, info.status) << info.output;
      // Without a start address there is no S9 line and the Intel hex end record holds 0, so there
      // is no set address to look for.
      if (image.start != 0xffff) {
        EXPECT_NE(std::string::npos,
                  info.output.find("Execution Start Address: 0000" + hex(image.start).substr(2)))
            << info.output;
      }
      // Fills the gaps from first up to, but not including, last + 1, then moves the data down to
      // address 0, because our binary begins with the first used byte. For the first image that is
      // 0x1000 to 0x1101, or 257 bytes.
      Command cat = run("srec_cat " + input + " -fill 0xFF " + hex(first) + " " + hex(last + 1) +
                        " -offset -" + hex(first) + " -o " + dir / "out.bin" + " -binary");
      EXPECT_EQ(0, cat.status) << cat.output;
      EXPECT_TRUE(dir.read("out.bin") == dir.read("prog.bin"));
    }
  }
}

} // namespace
} // namespace zelk
