// Diagnostics as records: a collector installed on a run receives every error with its code,
// text and places, and the console and listing read as they do without one.
#include "support.h"

#include "core/diagnostic_state.h"
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk {
namespace {

// Runs prog.zlk (with includes) collecting its diagnostics, on the classic console.
struct Collected {
  int exitCode = 0;
  MemoryHost host;
  DiagnosticCollector collector;
};

void collect(Collected& run, const std::vector<std::string>& options,
             const std::map<std::string, std::string>& files) {
  run.host.files = files;
  std::vector<std::string> arguments = options;
  arguments.push_back("prog.zlk");
  run.exitCode = runAssembler(run.host, arguments, &run.collector);
}

std::string describe(const SourcePlace& place) {
  return place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

TEST(DiagnosticRecords, ACollectorReadsEveryErrorWithItsPlacesAndNotes) {
  const std::map<std::string, std::string> files = {
      {"prog.zlk", " nop\n include \"lib.inc\"\n m\n bra nowhere\n"},
      {"lib.inc", "m macro\n foo 1\n endm\n"}};
  Collected run;
  collect(run, {"-q"}, files);
  EXPECT_EQ(3, run.exitCode);
  const std::vector<Diagnostic>& found = run.collector.diagnostics;
  ASSERT_EQ(2u, found.size());

  // An error in a macro stands at the line of its definition, with a note at the expansion.
  EXPECT_EQ(Severity::Error, found[0].severity);
  EXPECT_EQ(ErrorCode::InvalidMnemonic, found[0].code);
  EXPECT_EQ("unknown mnemonic 'foo'", found[0].text);
  EXPECT_EQ("lib.inc:2:2", describe(found[0].place));
  EXPECT_EQ(5u, found[0].place.endColumn);
  EXPECT_EQ(" foo 1", found[0].place.text);
  ASSERT_EQ(1u, found[0].notes.size());
  EXPECT_EQ("prog.zlk:3:1", describe(found[0].notes[0].place));
  EXPECT_EQ("in expansion of macro 'm'", found[0].notes[0].text);

  // The undefined label, reported after pass 1, stands at its first use.
  EXPECT_EQ(ErrorCode::UndefinedLabel, found[1].code);
  EXPECT_EQ("prog.zlk:4:6", describe(found[1].place));

  // The console is the classic one, exactly as without a collector.
  test::Result plain = test::runInMemory({"-q", "prog.zlk"}, files);
  EXPECT_EQ(plain.console, run.host.out);
  EXPECT_EQ(plain.listing(), run.host.files["prog.lst"]);
}

TEST(DiagnosticRecords, AnErrorIncludedFromAnotherFileNamesTheIncluders) {
  Collected run;
  collect(run, {"-q"},
          {{"prog.zlk", " nop\n include \"a.inc\"\n"},
           {"a.inc", "\n include \"b.inc\"\n"},
           {"b.inc", " ldaa #300\n"}});
  ASSERT_EQ(1u, run.collector.diagnostics.size());
  const Diagnostic& error = run.collector.diagnostics[0];
  EXPECT_EQ(ErrorCode::ValueOutOfRange, error.code);
  EXPECT_EQ("b.inc:1:7", describe(error.place));
  ASSERT_EQ(2u, error.includedFrom.size());
  EXPECT_EQ("a.inc:2:0", describe(error.includedFrom[0]));
  EXPECT_EQ("prog.zlk:2:0", describe(error.includedFrom[1]));
}

TEST(DiagnosticRecords, TheStopAtTheErrorLimitIsAFatalRecordWithoutAPlace) {
  Collected run;
  collect(run, {"-q", "--max-errors=1"}, {{"prog.zlk", " foo\n bar\n"}});
  EXPECT_EQ(3, run.exitCode);
  ASSERT_EQ(2u, run.collector.diagnostics.size());
  EXPECT_EQ(Severity::Fatal, run.collector.diagnostics[1].severity);
  EXPECT_EQ("Assembly stopped after 1 error", run.collector.diagnostics[1].text);
  EXPECT_TRUE(run.collector.diagnostics[1].place.file.empty());
}

} // namespace
} // namespace zelk
