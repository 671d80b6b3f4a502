// The command line as a user meets it: help, usage, options and their limits, file names.
#include "support.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "driver/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

using test::assemble;
using test::runInMemory;
using ::testing::HasSubstr;

// Runs command lines against the assembler and checks exit codes, printed text, parsed options and
// the files left behind. Most cases go through runInMemory, which takes the arguments and a map of
// source files and returns a result with exit code, console text and host files. Option cases stop
// earlier: they call parseCommandLine on a fresh Assembler and look at its options or symbol
// table, so no source is needed. The expected texts are put together from the three strings below,
// so a change in the help wording has to be made here too.
const std::string banner =
    "ZELK Assembler for M6800/1/2/3 [1.30].  Copyright (c) 2026, the ZELK developers.\n\n";
const std::string usage = "Usage: ZELK [-DIcghilmnopqstuvwxz] file\n";
// The leading newline makes the blank line between usage and table when the two are joined.
const std::string options = "\nOptions:\n"
                            "\t-D<name> : Define label, if no name given define DEBUG.\n"
                            "\t-I<path> : Specify include file path string.\n"
                            "\t-c       : Show number of cycles per instruction in listing.\n"
                            "\t-g       : Generate source-level debug information.\n"
                            "\t-h<num>  : Specify height of page for listing.\n"
                            "\t-i       : Ignore case in opcodes.\n"
                            "\t-l       : Generate pass 2 listing.\n"
                            "\t-l<name> : Listing file name.\n"
                            "\t-m       : Show macro expansions in listing.\n"
                            "\t-n       : Disable optimizations.\n"
                            "\t-o<name> : Binary/hex output file name.\n"
                            "\t-p       : Generate pass 1 listing.\n"
                            "\t-q       : Quiet mode.\n"
                            "\t-s1 -s   : Write s-records instead of binary file.\n"
                            "\t-s2      : Write intel-hex file instead of binary file.\n"
                            "\t-t       : Generate symbol table.\n"
                            "\t-u       : List memory usage map.\n"
                            "\t-v       : Verbose mode.\n"
                            "\t-w<wid>  : Specify listing width, 131 if no number given.\n"
                            "\t-x       : Use 6801/6803 extensions.\n"
                            "\t-z       : Fill unused memory with zeros.\n";

// All of these end with code 1, before a source is looked for: no file is supplied, and a source
// that cannot be found would give code 2.
TEST(CommandLine, HelpUsageAndOptionErrorsAreExact) {
  struct Case {
    std::vector<std::string> arguments;
    std::string console;
  };
  // The banner comes with an empty command line, a help request or an unknown option. It is absent
  // when the arguments hold only options or empty strings, and a second file name gives its
  // message alone, without usage. An unknown letter is named with the prefix it was written with,
  // not with its whole group: -vk reports -k, +qr reports +r.
  const Case cases[] = {
      {{}, banner + usage},
      {{"?"}, banner + usage + options},
      {{"-v", "-?"}, banner + usage + options},
      {{"+?"}, banner + usage + options},
      {{"-vk", "prog"}, banner + "Unknown option -k.\n" + usage},
      {{"+qr"}, banner + "Unknown option +r.\n" + usage},
      {{"-v"}, usage},
      {{"-", "+"}, usage},
      {{""}, usage},
      {{"a.zlk", "b.zlk"}, "Only one input file can be specified.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    test::Result r = runInMemory(c.arguments);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(c.console, r.console);
  }
}

TEST(CommandLine, AnEmptyArgumentIsSkippedWhereverItStands) {
  // The first element spells out its type because a nested brace list gives the loop nothing to
  // deduce from; the other two are converted to it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-q", "", "prog"}, {"-q", "prog", ""}, {"", "-q", "prog", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    test::Result r = runInMemory(arguments, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(0, r.exitCode) << r.console;
    // The single byte is the opcode of nop, which shows that prog was still taken as the source.
    EXPECT_EQ(test::bytes({0x01}), r.file("prog.bin"));
  }
}

TEST(CommandLine, LongHelpAndVersionExitZeroOnStandardOutput) {
  // Help wins over the file name after it: prog does not exist here, and the exit code is still 0.
  test::Result help = runInMemory({"-v", "--help", "prog"});
  EXPECT_EQ(0, help.exitCode);
  // This usage line also mentions --option, so the shared usage string does not fit. The rows of
  // the long options follow the letter table directly, without a heading.
  EXPECT_THAT(help.console,
              ::testing::StartsWith("Usage: ZELK [-DIcghilmnopqstuvwxz] [--option ...] file\n" +
                                    options + "\t--"));
  EXPECT_THAT(help.console, HasSubstr("\t--help              : Show this help.\n"));
  EXPECT_THAT(help.console, HasSubstr("\t--version           : Show the program's version.\n"));
  EXPECT_THAT(help.console, HasSubstr("\t--long-jumps        : Keep jmp and jsr as written.\n"));
  EXPECT_THAT(help.console, HasSubstr("\t--motorola          : Read classic Motorola sources "
                                      "(with -i and --long-jumps).\n"));
  // The -v in front of --help must not bring out any progress text.
  EXPECT_EQ("", help.progress);

  test::Result version = runInMemory({"--version"});
  EXPECT_EQ(0, version.exitCode);
  // One newline ends the version line, while the banner has two, so the constant cannot be reused.
  EXPECT_EQ("ZELK Assembler for M6800/1/2/3 [1.30].  Copyright (c) 2026, the ZELK developers.\n",
            version.console);
}

// An unknown long option, a missing value and a value that is not valid are usage errors that
// name the option as written; nothing is written then.
TEST(CommandLine, LongOptionErrorsAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // A value may follow an equals sign or be the next argument, and the message repeats the form
  // used. So --color takes prog as its value and reports "--color prog", while --max-errors at the
  // end has nothing to take. Names are case-sensitive, and an option without a value, such as
  // --version, is unknown once =2 is attached. 4294967296 is 2^32, one more than 32 unsigned bits
  // hold.
  const Case cases[] = {
      {{"--frobnicate", "prog"}, "Unknown option --frobnicate.\n"},
      {{"prog", "--"}, "Unknown option --.\n"},
      {{"--version=2", "prog"}, "Unknown option --version=2.\n"},
      {{"--HELP"}, "Unknown option --HELP.\n"},
      {{"--diagnostics=xml", "prog"}, "Invalid value in option --diagnostics=xml.\n"},
      {{"--dialect=zelk", "prog"}, "Invalid value in option --dialect=zelk.\n"},
      {{"--color=blue", "prog"}, "Invalid value in option --color=blue.\n"},
      {{"--color", "prog"}, "Invalid value in option --color prog.\n"},
      {{"--max-errors=", "prog"}, "Invalid value in option --max-errors=.\n"},
      {{"--max-errors=-1", "prog"}, "Invalid value in option --max-errors=-1.\n"},
      {{"--max-errors=4294967296", "prog"}, "Invalid value in option --max-errors=4294967296.\n"},
      {{"prog", "--max-errors"}, "Value missing after option --max-errors.\n"},
      {{"prog", "--deps"}, "Value missing after option --deps.\n"},
      {{"--deps=", "prog"}, "Invalid value in option --deps=.\n"},
      {{"--deps", "x.d", "--deps-target=", "prog"}, "Invalid value in option --deps-target=.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // The source exists, so code 1 can only come from the options.
    test::Result r = runInMemory(c.arguments, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(banner + c.message + usage, r.console);
    // A normal run writes prog.lst without being asked, so its absence shows that the run ended
    // before any output was opened.
    EXPECT_EQ(0u, r.host.files.count("prog.lst"));
  }
  // The counterpart: valid values given as separate arguments are accepted.
  EXPECT_EQ(0, assemble(" nop\n", {"--diagnostics", "classic", "--color", "never"}).exitCode);
}

TEST(CommandLine, HelpTableIsSortedByLetterThenPrefixThenText) {
  std::vector<const char*> rows = optionHelpRows();
  // The letters l and s have two rows each, so 21 rows give 19 letters in the summary.
  ASSERT_EQ(21u, rows.size());
  EXPECT_EQ("-DIcghilmnopqstuvwxz", usageSummary(rows));
  // The rows are deliberately unsorted: usageSummary keeps the given order within a prefix, hence
  // qa and not aq, and puts the minus group before the plus group.
  std::vector<const char*> withPlus = {"+q       : Quiet", "-q       : Quiet mode", "-a"};
  EXPECT_EQ("-qa +q", usageSummary(withPlus));
}

// Reads the options of one command line into a fresh run.
AssemblyOptions optionsOf(std::vector<std::string> arguments) {
  Assembler as;
  // A command line without a file name ends in the usage text, so one is added. The vector is
  // passed by value, and the caller's arguments stay as they were.
  arguments.push_back("prog");
  parseCommandLine(as, arguments);
  return as.options;
}

TEST(CommandLine, OptionsAndTheirLimits) {
  // Widths are held between 60 and 200: 30 becomes 60 and 500 becomes 200. A number too large for
  // 64 bits must also end at 200 and not wrap to something small.
  EXPECT_EQ(131, optionsOf({"-w"}).pageWidth);
  EXPECT_EQ(60, optionsOf({"-w30"}).pageWidth);
  EXPECT_EQ(200, optionsOf({"-w500"}).pageWidth);
  EXPECT_EQ(200, optionsOf({"-w99999999999999999999"}).pageWidth);
  EXPECT_EQ(100, optionsOf({"-w100"}).pageWidth);
  // Page length 0 is kept as it is, while 5 is raised to 20. Large numbers are not limited but
  // wrap at 16 bits: 70000 becomes 4464.
  EXPECT_EQ(0, optionsOf({"-h0"}).pageLength);
  EXPECT_EQ(20, optionsOf({"-h5"}).pageLength);
  EXPECT_EQ(70000 % 65536, optionsOf({"-h70000"}).pageLength);
  EXPECT_EQ(ObjectFormat::SRecords, optionsOf({"-s"}).objectFormat);
  EXPECT_EQ(ObjectFormat::SRecords, optionsOf({"-s1"}).objectFormat);
  EXPECT_EQ(ObjectFormat::IntelHex, optionsOf({"-s2"}).objectFormat);
  // An unknown digit after -s leaves the binary format in place.
  EXPECT_EQ(ObjectFormat::Binary, optionsOf({"-s7"}).objectFormat);
  // -1 stands for -x without a digit and -2 for no -x at all, so the two stay distinct from the
  // explicit 0 and 3. A digit such as 8 gives 0.
  EXPECT_EQ(-1, optionsOf({"-x"}).cpuExtensions);
  EXPECT_EQ(3, optionsOf({"-x3"}).cpuExtensions);
  EXPECT_EQ(0, optionsOf({"-x8"}).cpuExtensions);
  EXPECT_EQ(0, optionsOf({"-x0"}).cpuExtensions);
  EXPECT_EQ(-2, optionsOf({}).cpuExtensions);
  EXPECT_EQ(0, optionsOf({"-z"}).fillValue);
  EXPECT_EQ(30, optionsOf({"-c"}).textColumn);
  EXPECT_EQ(1, optionsOf({"-n"}).optimizeState);
  EXPECT_EQ(NameComparison::IgnoringCase, optionsOf({"-i"}).opcodeCompare);
  // --motorola implies -i and --long-jumps; --long-jumps alone changes nothing else.
  AssemblyOptions motorola = optionsOf({"--motorola"});
  EXPECT_TRUE(motorola.dialect.name == DialectName::Motorola && motorola.dialect.keepsJumpsLong);
  EXPECT_EQ(NameComparison::IgnoringCase, motorola.opcodeCompare);
  // --dialect=motorola is --motorola; --dialect=asl adds its rules to the classic ones.
  EXPECT_EQ(DialectName::Motorola, optionsOf({"--dialect=motorola"}).dialect.name);
  AssemblyOptions asl = optionsOf({"--dialect", "asl"});
  EXPECT_TRUE(asl.dialect.hasClassicDirectives && asl.dialect.hasAslDirectives);
  EXPECT_EQ(NameComparison::IgnoringCase, asl.opcodeCompare);
  AssemblyOptions longJumps = optionsOf({"--long-jumps"});
  EXPECT_TRUE(longJumps.dialect.keepsJumpsLong && longJumps.dialect.name == DialectName::Zelk);
  EXPECT_FALSE(longJumps.dialect.hasCommentField);
  EXPECT_EQ(NameComparison::Exact, longJumps.opcodeCompare);

  // Letters can be grouped, and a number ends at the first character that is no digit: -h60v is
  // height 60, then v. Two p give 2. In -ll the first l takes the rest as its file name, and
  // passTwoListing is still 1 although l was given in two arguments.
  AssemblyOptions combined = optionsOf({"-h60v", "-vtl", "-pp", "-ll"});
  EXPECT_EQ(60, combined.pageLength);
  EXPECT_TRUE(combined.verbose);
  EXPECT_TRUE(combined.listSymbols);
  EXPECT_EQ(2, combined.passOneListing);
  EXPECT_EQ(1, combined.passTwoListing);
  EXPECT_EQ("l", combined.listingName);

  // An option that takes a name uses up the rest of its argument, so the v in -lv is a listing
  // name and verbose stays off. Each -I is appended after a semicolon, even to an empty path,
  // which explains the leading one; a semicolon inside the argument is kept.
  AssemblyOptions named = optionsOf({"-lv", "-oout.s19x", "-I/inc", "-Iother;more", "-D"});
  EXPECT_EQ("v", named.listingName);
  EXPECT_FALSE(named.verbose);
  EXPECT_EQ("out.s19x", named.objectName);
  EXPECT_EQ(";/inc;other;more", named.includePath);
}

TEST(CommandLine, DefinesLabelsAtOnce) {
  Assembler as;
  // The labels are in the symbol table as soon as parsing returns, with no pass run. FOO is given
  // twice and the first value, 16, stays. A leading 0 means octal, so 010 is 8. Values fill 32
  // bits, so 0xFFFFFFFF is stored as -1. In -vDLATE=2 the definition starts in the middle of a
  // group.
  parseCommandLine(as, {"-DFOO=0x10", "-D", "-dX=-5", "-DOCT=010", "-DFOO=3", "-DHEX=$9000",
                        "-DBIN=%1010", "-DOCTAL=@17", "-DALL=0xFFFFFFFF", "-DLOW=-0x80000000",
                        "-DPLUS=+7", "-DNEG=-$10", "-DZERO=0", "-vDLATE=2", "prog"});
  struct Case {
    const char* name;
    std::int32_t value;
  };
  const Case defined[] = {{"FOO", 16},        {"DEBUG", 1}, {"X", -5},     {"OCT", 8},
                          {"HEX", 36864},     {"BIN", 10},  {"OCTAL", 15}, {"ALL", -1},
                          {"LOW", INT32_MIN}, {"PLUS", 7},  {"NEG", -16},  {"ZERO", 0},
                          {"LATE", 2}};
  for (const Case& c : defined) {
    SCOPED_TRACE(c.name);
    Symbol* symbol = as.symbols.find(c.name);
    // Stops the test here when a name is missing, since the checks below dereference the pointer.
    ASSERT_NE(nullptr, symbol);
    EXPECT_EQ(c.value, symbol->value);
    EXPECT_EQ(SymbolKind::Fixed, symbol->kind);
    EXPECT_EQ(0x50, symbol->flags);
  }
  // The second FOO is passed over without a message.
  EXPECT_EQ("", as.ownHost->out);
}

// A value that is not wholly a number, or that no 32 bits hold, names the option and ends the
// run before anything is written.
TEST(CommandLine, DefineValuesThatAreNoNumberAreUsageErrors) {
  // Each value breaks one rule: a stray character before or after the number, a digit outside its
  // base (08, %102), a prefix without digits, no value at all, or two signs. The last two numbers
  // lie just out of range: 0x100000000 needs 33 bits, and -0x80000001 is one below the smallest
  // 32-bit value.
  const char* refused[] = {"-DBAR=bar", "-DN=12abc",       "-DBASE=9000h",    "-DE=",
                           "-DO=08",    "-DH=0x",          "-DS= 5",          "-DD=$",
                           "-DB=%102",  "-DW=0x100000000", "-DM=-0x80000001", "-dL=--1"};
  for (const char* option : refused) {
    SCOPED_TRACE(option);
    test::Result r = runInMemory({option, "prog"}, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(banner + "Invalid value in option " + option + ".\n" + usage, r.console);
    EXPECT_EQ(0u, r.host.files.count("prog.lst"));
  }
  // Within a group the message starts at the D, so the v before it is not shown.
  test::Result combined = runInMemory({"-vDX=1h", "prog"}, {{"prog.zlk", " nop\n"}});
  EXPECT_EQ(banner + "Invalid value in option -DX=1h.\n" + usage, combined.console);
}

// A name that no source can write (before, it was defined and could never be used).
TEST(CommandLine, DefineNamesNoSourceCanHaveAreUsageErrors) {
  // Names may not be empty, start with a digit or hold characters such as a blank, a minus or a
  // dollar sign. The words x, hi and lo are refused in lower case only. The last name has 32
  // characters, one too many.
  const char* refused[] = {"-D=5",
                           "-DA B",
                           "-D1abc=2",
                           "-Dx",
                           "-Dhi=3",
                           "-Dlo",
                           "-Da-b",
                           "-D$x",
                           "-D=",
                           "-dname!",
                           "-DA2345678901234567890123456789012"};
  for (const char* option : refused) {
    SCOPED_TRACE(option);
    test::Result r = runInMemory({option, "prog"}, {{"prog.zlk", " nop\n"}});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(banner + "Invalid name in option " + option + ".\n" + usage, r.console);
  }
  // The accepted side of the same limits: dot, question mark and underscore are allowed, X and HI
  // pass in upper case, and the last name has exactly 31 characters.
  for (const char* option : {"-D.a?_9", "-DX", "-DHI=2", "-DA234567890123456789012345678901"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(0, runInMemory({option, "prog"}, {{"prog.zlk", " nop\n"}}).exitCode);
  }
}

TEST(CommandLine, PageLengthWithoutNumberIsReportedAndTheRunGoesOn) {
  // The h is followed by a letter and not a number. That is a message, not a usage error, so the
  // empty source still goes through pass 2.
  test::Result r = assemble("", {"-hv"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.console, HasSubstr("Page length missing after -h.\n"));
  EXPECT_THAT(r.console, HasSubstr("Pass 2.\n"));
}

TEST(CommandLine, FindsTheSourceWithDefaultExtensionsAndDerivesNames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file;     // the source that exists
    std::string listing;  // derived listing name
    std::string object;   // derived object name
    std::string subtitle; // second header line's caption
  };
  // Only one source exists per case, so a bare name has to be tried with several extensions. An
  // added extension does not replace one already there: prog.x finds prog.x.s, and its outputs
  // keep the .x. A dot in a directory name or at the start of a file name begins no extension.
  // Names derived from SRC/PROG.ZLK are in lower case.
  const Case cases[] = {
      {{"prog"}, "prog.zlk", "prog.lst", "prog.bin", "PROG.ZLK"},
      {{"prog."}, "prog.zlk", "prog.lst", "prog.bin", "PROG.ZLK"},
      {{"prog"}, "prog.asm", "prog.lst", "prog.bin", "PROG.ASM"},
      {{"prog.x"}, "prog.x.s", "prog.x.lst", "prog.x.bin", "PROG.X.S"},
      {{"-s", "SRC/PROG.ZLK"}, "SRC/PROG.ZLK", "src/prog.lst", "src/prog.s19", "PROG.ZLK"},
      {{"-s2", "dir.v/prog"}, "dir.v/prog", "dir.v/prog.lst", "dir.v/prog.hex", "PROG"},
      {{".hidden"}, ".hidden", ".hidden.lst", ".hidden.bin", ".HIDDEN"},
  };
  for (const Case& c : cases) {
    // The file is traced and not the arguments, because two cases share the argument prog.
    SCOPED_TRACE(c.file);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "-onul");
    test::Result r = runInMemory(arguments, {{c.file, " nop\n"}});
    EXPECT_EQ(0, r.exitCode) << r.console;
    std::string listing = r.file(c.listing);
    // The blanks on both sides make the match exact: a caption that still had its directory or
    // lacked its extension would fail.
    EXPECT_THAT(listing, HasSubstr(" " + c.subtitle + " ")) << listing;
  }
}

TEST(CommandLine, MissingSourceNamesTheLastCandidate) {
  test::Result r = runInMemory({"-v", "prog"});
  EXPECT_EQ(2, r.exitCode);
  // This is the whole console text: even with -v no banner comes before it.
  EXPECT_EQ("Can't open source file prog.s.\n", r.console);
  // The source is looked for before any output is created, so a failed lookup leaves no empty
  // listing.
  EXPECT_TRUE(r.host.files.empty());
}

TEST(CommandLine, UncreatableOutputsEndTheRunWithCode2) {
  for (const char* name : {"prog.lst", "prog.dbg"}) {
    SCOPED_TRACE(name);
    // The result is built by hand because the host must refuse a name before the run starts.
    test::Result r;
    r.host.files["prog.zlk"] = "\n";
    r.host.uncreatable.insert(name);
    // The -g asks for prog.dbg; the listing is written in any case. So both names are really
    // opened in this run.
    r.exitCode = runAssembler(r.host, {"-g", "prog.zlk"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ(std::string("Can't create output file ") + name + ".\n", r.host.out);
  }
}

} // namespace
} // namespace zelk
