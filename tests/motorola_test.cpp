// Jumps kept as written (--long-jumps): each way the option reads a source differently, shown by
// the smallest source that tells the two readings apart, read by ZELK's own rules and with it.
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelk {
namespace {

using test::bytes;
using ::testing::HasSubstr;

// What a run gives: the object it writes, or the message it stops with.
struct Outcome {
  std::string object; ///< the binary object of a run without errors
  std::string error;  ///< else the end of a line on the console ("Invalid mnemonic.")
  int exitCode = 0;
};

Outcome object(std::string bytes) { return {std::move(bytes), "", 0}; }
Outcome object(std::initializer_list<int> values) { return object(bytes(values)); }
// An assembly error, reported as " : message."
Outcome refused(const char* message) { return {"", std::string(" : ") + message + ".\n", 3}; }

// Runs source as prog.zlk, with the shortcuts and by the reference path alike.
void expectOutcome(const Outcome& expected, const std::string& source,
                   std::vector<std::string> options, std::map<std::string, std::string> files) {
  files["prog.zlk"] = source;
  options.push_back("prog.zlk");
  for (Paths paths : {Paths::Shortcuts, Paths::Reference}) {
    SCOPED_TRACE(paths == Paths::Shortcuts ? "shortcuts" : "reference path");
    test::Result r = test::runInMemory(options, files, paths);
    EXPECT_EQ(expected.exitCode, r.exitCode) << r.console;
    if (expected.error.empty())
      EXPECT_EQ(expected.object, r.file("prog.bin"));
    else
      EXPECT_THAT(r.console, HasSubstr(expected.error));
  }
}

// A source, what ZELK's own rules make of it, and what they make of it with the option; files
// it includes.
struct Case {
  std::string source;
  Outcome zelk;
  Outcome withOption;
  std::map<std::string, std::string> files = {};
};

// Runs every case with the options common to both readings, then once more with option too.
void expectCases(const std::vector<Case>& cases, const std::string& option,
                 const std::vector<std::string>& common = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    {
      SCOPED_TRACE("ZELK's rules");
      expectOutcome(c.zelk, c.source, common, c.files);
    }
    SCOPED_TRACE(option);
    std::vector<std::string> options = common;
    options.push_back(option);
    expectOutcome(c.withOption, c.source, options, c.files);
  }
}

// The jumps and calls --long-jumps keeps as written.
std::vector<Case> jumpCases() {
  return {
      // A known target in reach: ZELK's rules shorten jmp and jsr to bra and bsr.
      {"back nop\n jmp back\n", object({0x01, 0x20, 0xfd}), object({0x01, 0x7e, 0x00, 0x00})},
      {"back nop\n jsr back\n", object({0x01, 0x8d, 0xfd}), object({0x01, 0xbd, 0x00, 0x00})},
      // Forward targets are long, and indexed ones indexed, either way.
      {" jmp ahead\nahead nop\n", object({0x7e, 0x00, 0x03, 0x01}),
       object({0x7e, 0x00, 0x03, 0x01})},
      {" jsr 4,x\n jmp ,x\n", object({0xad, 0x04, 0x6e, 0x00}), object({0xad, 0x04, 0x6e, 0x00})},
      // Out of reach, bra and bsr grow into jmp and jsr by ZELK's rules, and stay errors.
      {" org 200\n bra 0\n", object({0x7e, 0x00, 0x00}),
       refused("Label unreachable by short branch")},
      {" org 200\n bsr 0\n", object({0xbd, 0x00, 0x00}),
       refused("Label unreachable by short branch")},
      // Direct-page selection of the other instructions is unchanged.
      {" ldaa $40\n staa $1234\n", object({0x96, 0x40, 0xb7, 0x12, 0x34}),
       object({0x96, 0x40, 0xb7, 0x12, 0x34})},
  };
}

TEST(LongJumps, JumpsAndCallsStayAsWritten) {
  expectCases(jumpCases(), "--long-jumps");
  // Without --motorola, > forces nothing and < on a forward reference changes nothing.
  expectCases({{" ldaa >$40\n ldaa <fwd\nfwd equ $40\n", object({0x96, 0x40, 0xb6, 0x00, 0x40}),
                object({0x96, 0x40, 0xb6, 0x00, 0x40})}},
              "--long-jumps");
}

TEST(LongJumps, TheDirectPageCallOfThe6801StaysAJsr) {
  const std::vector<Case> cases = {
      // Near its target the call is a bsr by ZELK's rules; kept as written, the direct-page jsr.
      {" org $40\n jsr $41\n", object({0x8d, 0xff}), object({0x9d, 0x41})},
      // Out of reach both give the direct-page call, and above the page the extended one.
      {" org 300\n jsr $80\n", object({0x9d, 0x80}), object({0x9d, 0x80})},
      {" jsr $1234\n", object({0xbd, 0x12, 0x34}), object({0xbd, 0x12, 0x34})},
      // A forward reference is called extended in both passes.
      {" jsr fwd\nfwd equ $80\n", object({0xbd, 0x00, 0x80}), object({0xbd, 0x00, 0x80})},
  };
  expectCases(cases, "--long-jumps", {"-x"});
}

} // namespace
} // namespace zelk
