#include "core/diagnostics.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "listing/listing.h"

namespace zelk {

namespace {

// Writes a message line on the console and, when the listing is a file, into the listing too.
void printBoth(Assembler& as, const std::string& text) {
  as.host.writeOut(text.data(), text.size());
  if (as.run.listing != nullptr && !as.run.listingIsConsole) {
    writeListing(as, text.c_str());
    countListingLine(as);
  }
}

// The current line, with "<<" before the character the lexer would read next while it is
// still inside the line. Once the line end is read, no position is left to mark.
std::string echoLine(const Assembler& as, std::uint32_t line) {
  const char* text = as.input.lineBuffer;
  const char* scan = as.lexer.scanPos;
  bool inLine = scan > text && scan < text + sizeof as.input.lineBuffer && *scan != '\0';
  if (!inLine)
    return formatText("%u:%s", line, text);
  auto marked = static_cast<int>(scan - text);
  return formatText("%u:%.*s<<%c%s", line, marked, text, *scan, scan + 1);
}

} // namespace

void reportError(Assembler& as, ErrorCode code) {
  ++as.run.errorCount;
  const char* message = errorMessage(code);
  if (as.input.empty()) {
    printBoth(as, formatText("ZELK : %s.\n", message));
  } else {
    const SourceFrame& top = as.input.top();
    printBoth(as, echoLine(as, top.line));
    int level = as.input.depth - 1;
    while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
      --level;
    const SourceFrame& file = as.input.frames[static_cast<std::size_t>(level)];
    if (top.isMacro())
      printBoth(as, formatText("\"%s\",%u (%s) : %s.\n", file.name.c_str(), file.line,
                               top.name.c_str(), message));
    else
      printBoth(as, formatText("\"%s\",%u : %s.\n", top.name.c_str(), top.line, message));
  }
  // The rest of the line is dropped: the next token is the first one of the next line.
  as.lexer.dropRestOfLine();
  if (code == ErrorCode::NoMemory)
    throw RunAbort{exitcode::noMemory};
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
