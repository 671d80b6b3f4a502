#include "core/diagnostics.h"

#include "core/assembler.h"
#include "core/gnu_diagnostics.h"
#include "core/run_abort.h"
#include "listing/listing.h"

#include <optional>

namespace zelk {

namespace {

bool gnuConsole(const Assembler& as) { return as.options.diagnostics == DiagnosticsForm::Gnu; }

// Writes a message line on the console and, when the listing is a file, into the listing
// too. An error's lines stay off the console that shows errors in the GNU form: there only a
// listing on standard output shows them.
void printBoth(Assembler& as, const std::string& text, bool error = false) {
  if (!error || !gnuConsole(as) || as.run.listingIsConsole)
    as.host.writeOut(text.data(), text.size());
  if (as.run.listing != nullptr && !as.run.listingIsConsole) {
    writeListing(as, text.c_str());
    countListingLine(as);
  }
}

// Where "<<" goes in the current line: before the character the lexer would read next, while
// it is still inside the line. Once the line end is read, no position is left to mark.
std::optional<std::size_t> markerOffset(const Assembler& as) {
  const char* text = as.input.lineBuffer;
  const char* scan = as.lexer.scanPos;
  if (scan > text && scan < text + sizeof as.input.lineBuffer && *scan != '\0')
    return static_cast<std::size_t>(scan - text);
  return std::nullopt;
}

// The current line, with "<<" where markerOffset puts it.
std::string echoLine(const Assembler& as, std::uint32_t line) {
  const char* text = as.input.lineBuffer;
  std::optional<std::size_t> marker = markerOffset(as);
  if (!marker)
    return formatText("%u:%s", line, text);
  auto marked = static_cast<int>(*marker);
  return formatText("%u:%.*s<<%c%s", line, marked, text, text[marked], text + marked + 1);
}

// The form of GNU tools, on standard error: at the "<<" marker's column, or at column 1.
void writeGnuForm(Assembler& as, const char* message) {
  if (as.input.empty()) {
    writeGnuMessage(as, "error", message);
    return;
  }
  std::optional<std::size_t> marker = markerOffset(as);
  writeGnuError(as, message, marker ? static_cast<std::uint32_t>(*marker + 1) : 0);
}

} // namespace

void reportError(Assembler& as, ErrorCode code) {
  ++as.run.errorCount;
  const char* message = errorMessage(code);
  if (gnuConsole(as))
    writeGnuForm(as, message);
  if (as.input.empty()) {
    printBoth(as, formatText("ZELK : %s.\n", message), true);
  } else {
    const SourceFrame& top = as.input.top();
    printBoth(as, echoLine(as, top.line), true);
    int level = as.input.depth - 1;
    while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
      --level;
    const SourceFrame& file = as.input.frames[static_cast<std::size_t>(level)];
    if (top.isMacro())
      printBoth(as,
                formatText("\"%s\",%u (%s) : %s.\n", file.name.c_str(), file.line, top.name.c_str(),
                           message),
                true);
    else
      printBoth(as, formatText("\"%s\",%u : %s.\n", top.name.c_str(), top.line, message), true);
  }
  // The rest of the line is dropped: the next token is the first one of the next line.
  as.lexer.dropRestOfLine();
  if (code == ErrorCode::NoMemory)
    throw RunAbort{exitcode::noMemory};
  stopAtErrorLimit(as);
}

void stopAtErrorLimit(Assembler& as) {
  const std::uint32_t limit = as.options.maxErrors;
  if (limit == 0 || as.run.errorCount < limit)
    return;
  std::string text = formatText("Assembly stopped after %u error%s", limit, limit == 1 ? "" : "s");
  if (gnuConsole(as))
    writeGnuMessage(as, "fatal error", text);
  printBoth(as, "ZELK : " + text + ".\n", true);
  throw RunAbort{exitcode::assembly};
}

void checkFileUnchanged(Assembler& as, const std::string& name, InputFile& file) {
  if (as.input.sameAsInPassOne(as.run.pass, file.identity()))
    return;
  printBoth(as, formatText("File %s changed during assembly.\n", name.c_str()));
  throw RunAbort{exitcode::file};
}

void internalError(Assembler& as, const std::string& text) {
  as.host.writeOut(text.data(), text.size());
  throw RunAbort{exitcode::internal};
}

} // namespace zelk
