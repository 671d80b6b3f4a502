// zelk-dis: what it writes, zelk assembles back to the same bytes at the same addresses. The
// examples, the test programs and random images of every processor (every opcode defined on
// it, the vectors pointing into the code), in both layouts.

#include "dis/dis_program.h"
#include "dis/disassembler.h"
#include "host/memory_host.h"
#include "sim/loader.h"
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zelk {
namespace {

using ::testing::HasSubstr;

// An image as address -> byte.
using ByteMap = std::map<std::uint16_t, std::uint8_t>;

// A zero byte that was loaded stays in the map, since the loaded flag decides and not the value.
ByteMap bytesOf(const LoadedImage& image) {
  ByteMap bytes;
  // The counter is wider than an address: a 16-bit one would wrap from $ffff to 0 and the loop
  // would never end.
  for (std::uint32_t address = 0; address <= 0xffff; ++address)
    if (image.loaded[address] != 0)
      bytes[static_cast<std::uint16_t>(address)] = image.bytes[address];
  return bytes;
}

// The inverse of bytesOf: an address missing from the map is left unmarked, so gaps survive the
// trip through an image and back.
LoadedImage imageOf(const ByteMap& bytes) {
  LoadedImage image;
  for (const auto& [address, value] : bytes) {
    image.bytes[address] = value;
    image.loaded[address] = 1;
  }
  return image;
}

// The S-records of a run, loaded.
ByteMap loadedRecords(Host& host, const std::string& name) {
  LoadedImage image;
  const std::optional<std::string> fault = loadProgram(host, name, std::nullopt, image);
  // EXPECT and not ASSERT, which can't be used in a function that returns a value. The fault is
  // dereferenced only when the check fails, and then it holds a message.
  EXPECT_FALSE(fault.has_value()) << *fault;
  return bytesOf(image);
}

// One way to write and read a source. roundTrip gives both members to the disassembler and to the
// assembler, so the two agree on the processor and the syntax.
struct Layout {
  const char* cpu;
  bool motorola;
};

// Disassembles the image and assembles the source again; the bytes it gave, the source in
// source.
ByteMap roundTrip(const ByteMap& bytes, const Layout& layout, std::string& source,
                  const Controls& controls = {}) {
  // Must live until disassembleImage returns, which gets plain pointers into its two arrays.
  const LoadedImage image = imageOf(bytes);
  DisassemblerSettings settings;
  // The result is used unchecked, so a layout must name a processor that findProcessor knows.
  settings.cpu = findProcessor(layout.cpu)->processor;
  settings.cpuName = layout.cpu;
  settings.motorola = layout.motorola;
  settings.imageName = "image.s19";
  source = disassembleImage({image.bytes.get(), image.loaded.get()}, settings, controls, {});
  std::vector<std::string> options = {"-s", std::string("--cpu=") + layout.cpu};
  if (layout.motorola)
    options.push_back("--motorola");
  test::Result r = test::assemble(source, options, "prog.asm");
  // A failure here doesn't stop the trip; the source is already in the caller's string, which
  // expectRoundTrip prints when the bytes differ.
  EXPECT_EQ(0, r.exitCode) << r.console;
  return loadedRecords(r.host, "prog.s19");
}

void expectRoundTrip(const ByteMap& bytes, const Layout& layout, const Controls& controls = {}) {
  std::string source;
  const ByteMap again = roundTrip(bytes, layout, source, controls);
  // The maps are compared inside EXPECT_TRUE so that a failure shows the source that went wrong
  // instead of two long lists of bytes.
  EXPECT_TRUE(again == bytes) << source;
}

constexpr Layout layouts[] = {{"6800", false}, {"6801", false}, {"6301", false},
                              {"6800", true},  {"6803", true},  {"6303", true}};

TEST(DisRoundTrip, ExamplesAndTestPrograms) {
  namespace fs = std::filesystem;
  struct Program {
    const char* path;
    std::vector<std::string> options;
    const char* cpu;
  };
  const Program programs[] = {
      {"examples/hello.zlk", {}, "6800"},
      {"examples/echo.zlk", {"-Ilib"}, "6800"},
      {"examples/monitor.zlk", {"-Ilib"}, "6800"},
      {"examples/tick6801.zlk", {"-x"}, "6801"},
      {"tests/programs/features.zlk", {}, "6800"},
      {"tests/programs/defs.zlk", {}, "6800"}, // equates only: an empty image
      {"tests/programs/cpu6801.zlk", {"-x"}, "6801"},
      {"tests/programs/objects.zlk", {}, "6800"},
      {"tests/programs/extensions/dispatch.zlk", {}, "6800"},
      {"tests/programs/motorola/mathlib.asm", {"--motorola"}, "6801"},
      {"tests/programs/motorola/monitor.asm", {"--motorola"}, "6800"},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.path);
    const fs::path source = fs::path(ZELK_SOURCE_DIR) / program.path;
    test::TempDir dir;
    // The whole folder is copied, so that includes and -Ilib resolve from the temporary directory
    // and the outputs stay out of the source tree.
    fs::copy(source.parent_path(), dir.path(), fs::copy_options::recursive);
    std::vector<std::string> arguments = program.options;
    arguments.insert(arguments.end(), {"-q", "-s", "-oimage.s19", source.filename().string()});
    const test::Process assembled = test::runZelk(arguments, dir.path());
    ASSERT_EQ(0, assembled.exitCode) << assembled.out << assembled.err;
    MemoryHost host;
    host.files["image.s19"] = dir.read("image.s19");
    const ByteMap bytes = loadedRecords(host, "image.s19");
    // Both layouts are tried whatever syntax the program itself was written in, as only its bytes
    // matter from here on.
    for (bool motorola : {false, true}) {
      SCOPED_TRACE(motorola ? "--motorola" : "default layout");
      // From the vectors, and from the first byte too: a program without vectors is data.
      Controls controls;
      // The map is sorted, so its first key is the lowest loaded address; the empty image of
      // defs.zlk has none.
      if (!bytes.empty())
        controls.entries.push_back(bytes.begin()->first);
      expectRoundTrip(bytes, {program.cpu, motorola}, controls);
    }
  }
}

// A random image for the processor: instructions of every kind it defines with random
// operands, some data, and the vectors pointing at instructions.
ByteMap randomImage(std::mt19937& random, Processor processor) {
  std::vector<std::uint8_t> opcodes;
  for (const InstructionForm& form : instructionForms)
    if (form.on(processor))
      opcodes.push_back(form.opcode);
  ByteMap bytes;
  std::vector<std::uint16_t> starts;
  // Gives 0 to n - 1, so n must not be 0. The plain remainder gives the same images with every
  // standard library, which a standard distribution would not promise.
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  // The start is a whole page from $0100 (pick gives 0) to $e000 (pick gives $df).
  std::uint32_t at = 0x0100 * (1 + pick(0xe0));
  const unsigned count = 20 + pick(120);
  // The limit keeps the code clear of the vectors, the lowest of which is at $ffee. With the
  // present numbers it isn't reached: 139 rounds of at most six bytes from $e000 end before $e342.
  for (unsigned i = 0; i < count && at + 3 < 0xffe0; ++i) {
    // About one round in ten places one to six bytes of data. They are not noted in starts, so no
    // vector is aimed at them on purpose.
    if (pick(10) == 0) {
      for (unsigned n = pick(6) + 1; n > 0; --n)
        bytes[static_cast<std::uint16_t>(at++)] = static_cast<std::uint8_t>(random());
      continue;
    }
    const std::uint8_t opcode = opcodes[pick(static_cast<unsigned>(opcodes.size()))];
    starts.push_back(static_cast<std::uint16_t>(at));
    bytes[static_cast<std::uint16_t>(at++)] = opcode;
    // The opcode is already placed, so the count stops at 1: a three-byte instruction gets two
    // random operand bytes.
    for (unsigned n = opcodeMap[opcode].length(); n > 1; --n)
      bytes[static_cast<std::uint16_t>(at++)] = static_cast<std::uint8_t>(random());
  }
  // The table runs from here to $ffff: four vectors for the 6800, eight for the 6801 and nine for
  // the remaining processor.
  const std::uint16_t vectors = processor == Processor::M6800   ? 0xfff8
                                : processor == Processor::M6801 ? 0xfff0
                                                                : 0xffee;
  for (std::uint32_t vector = vectors; vector < 0x10000; vector += 2) {
    const std::uint16_t target =
        starts.empty() ? 0 : starts[pick(static_cast<unsigned>(starts.size()))];
    // Addresses are stored high byte first.
    bytes[static_cast<std::uint16_t>(vector)] = static_cast<std::uint8_t>(target >> 8);
    bytes[static_cast<std::uint16_t>(vector + 1)] = static_cast<std::uint8_t>(target);
  }
  return bytes;
}

// ZELK_ROUNDTRIP_IMAGES sets how many images each processor gets (1,000 for the full check);
// the usual run takes 200.
TEST(DisRoundTrip, RandomImagesOfEveryProcessor) {
  const char* wanted = std::getenv("ZELK_ROUNDTRIP_IMAGES");
  const int images = wanted != nullptr ? std::atoi(wanted) : 200;
  // The fixed seed makes a failing image come back on the next run. The three processors draw from
  // one generator, so another number of images also changes those that the later processors get.
  std::mt19937 random(2301);
  for (const char* cpu : {"6800", "6801", "6301"}) {
    const Processor processor = findProcessor(cpu)->processor;
    for (int i = 0; i < images; ++i) {
      SCOPED_TRACE(std::string(cpu) + " image " + std::to_string(i));
      const ByteMap bytes = randomImage(random, processor);
      // Even images use the default layout, odd ones the Motorola layout.
      expectRoundTrip(bytes, {cpu, i % 2 == 1});
      // HasFailure looks at the whole test, so the first bad image ends it for the later
      // processors too, and its source isn't buried under others.
      if (HasFailure())
        return;
    }
  }
}

TEST(DisRoundTrip, DataRangesOfTheControlFile) {
  // Code at $e000 that reads a table, text, words and a table of handlers.
  ByteMap bytes;
  const std::uint8_t code[] = {0xce, 0xe0, 0x10, 0x39}; // ldx #$e010, rts
  for (std::uint16_t i = 0; i < sizeof code; ++i)
    bytes[static_cast<std::uint16_t>(0xe000 + i)] = code[i];
  // Six bytes of text at $e010 with a quote, a backslash and a control character among them, three
  // bytes at $e016 that make one word and an odd byte, and at $e019 the addresses $e000 and $e003,
  // the two instructions above.
  const std::uint8_t table[] = {'O',  'K',  '"',  '\\', 0x0d, 'a', 0x12,
                                0x34, 0x56, 0xe0, 0x00, 0xe0, 0x03};
  for (std::uint16_t i = 0; i < sizeof table; ++i)
    bytes[static_cast<std::uint16_t>(0xe010 + i)] = table[i];
  Controls controls;
  // Ranges include their last address, and both # and ; begin a comment.
  ASSERT_EQ(std::nullopt,
            readControlFile("entry $e000 main  # the program\n text $e010-$e015\n"
                            "words $e016-$e018 ; an odd one out\nvectors $e019-$e01c\n"
                            "label $e016 values\n",
                            controls));
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(std::string(layout.cpu) + (layout.motorola ? " --motorola" : ""));
    std::string source;
    EXPECT_TRUE(roundTrip(bytes, layout, source, controls) == bytes) << source;
    EXPECT_THAT(source, HasSubstr("main"));
    // The text is cut before the quote, which can't stand inside a string delimited by quotes.
    EXPECT_THAT(source, HasSubstr("fcc     \"OK\""));
    EXPECT_THAT(source, HasSubstr("values          fdb     $1234"));
    // The first handler, $e000, is written by the name that the entry line gave it.
    EXPECT_THAT(source, HasSubstr("fdb     main"));
  }
}

// Each line has a form that a fresh assembly could choose differently. If ldaa $0040 became direct
// it would shrink from three bytes to two and move all that follows. The bne at $001e goes back 14
// from $0020 to $0012, the middle of that ldaa, where no source line begins.
TEST(DisRoundTrip, FormsTheAssemblerWouldChange) {
  // Extended addresses below $100, jmp and jsr within a branch's reach, the 6801's direct jsr,
  // a direct address named by a label further down, and a branch into an instruction.
  const ByteMap bytes = {
      {0x0010, 0x01},                                 // nop (a label at $10)
      {0x0011, 0xb6}, {0x0012, 0x00}, {0x0013, 0x40}, // ldaa $0040 (extended)
      {0x0014, 0x7e}, {0x0015, 0x00}, {0x0016, 0x17}, // jmp $0017
      {0x0017, 0xbd}, {0x0018, 0x00}, {0x0019, 0x10}, // jsr $0010 (extended)
      {0x001a, 0x9d}, {0x001b, 0x10},                 // jsr $10 (direct)
      {0x001c, 0x96}, {0x001d, 0x20},                 // ldaa $20 (label below)
      {0x001e, 0x26}, {0x001f, 0xf2},                 // bne $0012
      {0x0020, 0x39},                                 // rts
      {0xfffe, 0x00}, {0xffff, 0x10},
  };
  // The 6801 is needed for the direct jsr, opcode $9d, which the 6800 doesn't define.
  for (const Layout& layout : {Layout{"6801", false}, Layout{"6801", true}})
    expectRoundTrip(bytes, layout);
}

TEST(DisProgram, CommandLine) {
  MemoryHost host;
  // Six bytes follow the count: the address $0100, the code 86 01 39 (ldaa #$01, rts) and the
  // checksum. prog.bin holds the same code without an address, hence its --load.
  host.files["prog.s19"] = "S106010086013938\nS9030000FC\n";
  host.files["prog.bin"] = std::string("\x86\x01\x39", 3);
  host.files["bad.ctl"] = "entry $100\nwords $200-$100\n";
  host.files["x.ctl"] = "label $100 X\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* out; // a part of standard output
    const char* err; // a part of standard error
  };
  const Case cases[] = {
      {{"--entry", "$100", "prog.s19"},
       0,
       "L0100           ldaa    #$01\n                rts\n",
       ""},
      {{"--load=$100", "--entry=0x100", "prog.bin"}, 0, "L0100           ldaa    #$01\n", ""},
      {{"--entry", "$100", "-o", "out.asm", "prog.s19"}, 0, "", ""},
      {{"--help"}, 0, "Usage: zelk-dis [--cpu NAME]", ""},
      {{"--version"}, 0, "zelk-dis", ""},
      {{}, disUsageExitCode, "", "zelk-dis: no image given.\nUsage: zelk-dis"},
      {{"--cpu", "6809", "prog.s19"}, disUsageExitCode, "", "--cpu 6809: the processor is"},
      {{"--entry", "$10000", "prog.s19"}, disUsageExitCode, "", "not an address"},
      {{"--frob", "prog.s19"}, disUsageExitCode, "", "unknown option --frob"},
      {{"--dbg"}, disUsageExitCode, "", "--dbg needs a value"},
      {{"a.s19", "b.s19"}, disUsageExitCode, "", "more than one image"},
      {{"missing.s19"}, disFileExitCode, "", "missing.s19"},
      {{"--control", "bad.ctl", "prog.s19"}, disFileExitCode, "", "bad.ctl, line 2: not a range"},
      {{"--control", "x.ctl", "prog.s19"},
       disFileExitCode,
       "",
       "x.ctl, line 1: not a label name: X"},
  };
  for (const Case& c : cases) {
    // back() on an empty vector is undefined, and one case has no arguments.
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.back());
    // Each case works on its own copy, so output and files of one can't satisfy the next.
    MemoryHost run = host;
    EXPECT_EQ(c.exitCode, runDisassembler(run, c.arguments));
    EXPECT_THAT(run.out, HasSubstr(c.out));
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  // The table checks just the two streams, so the file written by -o is looked at in a run of its
  // own.
  MemoryHost written = host;
  ASSERT_EQ(0, runDisassembler(written, {"--entry", "$100", "-o", "out.asm", "prog.s19"}));
  EXPECT_THAT(written.files["out.asm"], HasSubstr("ldaa    #$01"));
}

} // namespace
} // namespace zelk
