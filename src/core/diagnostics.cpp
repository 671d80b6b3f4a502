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

// The current line as the classic form echoes it, with "<<" before the character at marker.
std::string echoLine(const Assembler& as, std::uint32_t line, std::optional<std::size_t> marker) {
  const char* text = as.input.lineBuffer;
  if (!marker)
    return formatText("%u:%s", line, text);
  auto marked = static_cast<int>(*marker);
  return formatText("%u:%.*s<<%c%s", line, marked, text, text[marked], text + marked + 1);
}

// A diagnostic of the current statement: the classic form's line and location, and, where the
// run keeps places, the GNU form's (at column, or at the "<<" marker's column, or at column 1).
Diagnostic statementDiagnostic(Assembler& as, Severity severity, std::string classicText,
                               std::string text, std::optional<std::size_t> marker,
                               std::uint32_t column, std::uint32_t endColumn) {
  Diagnostic diagnostic;
  diagnostic.severity = severity;
  diagnostic.text = std::move(text);
  ClassicPlace& classic = diagnostic.classic;
  classic.text = std::move(classicText);
  if (as.input.empty())
    return diagnostic;
  classic.shape = ClassicShape::Statement;
  const SourceFrame& top = as.input.top();
  classic.lineNumber = top.line;
  classic.lineText = echoLine(as, top.line, marker);
  int level = as.input.depth - 1;
  while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
    --level;
  const SourceFrame& file = as.input.frames[static_cast<std::size_t>(level)];
  classic.file = top.isMacro() ? file.name : top.name;
  classic.fileLine = top.isMacro() ? file.line : top.line;
  if (top.isMacro())
    classic.macro = top.name;
  if (as.diagnostics.keepsPlaces) {
    if (column == 0 && marker)
      column = static_cast<std::uint32_t>(*marker + 1);
    placeDiagnostic(as, diagnostic, column, endColumn);
  }
  return diagnostic;
}

// The classic form: on the console (but for an error shown in the GNU form) and in the
// listing; its hints on the console alone, after the message.
void writeClassic(Assembler& as, const Diagnostic& diagnostic) {
  const ClassicPlace& classic = diagnostic.classic;
  switch (classic.shape) {
  case ClassicShape::Statement:
    printBoth(as, classic.lineText, true);
    if (classic.macro.empty())
      printBoth(as,
                formatText("\"%s\",%u : %s.\n", classic.file.c_str(), classic.fileLine,
                           classic.text.c_str()),
                true);
    else
      printBoth(as,
                formatText("\"%s\",%u (%s) : %s.\n", classic.file.c_str(), classic.fileLine,
                           classic.macro.c_str(), classic.text.c_str()),
                true);
    break;
  case ClassicShape::Run:
    printBoth(as, formatText("ZELK : %s.\n", classic.text.c_str()), true);
    break;
  case ClassicShape::Place:
    printBoth(as,
              formatText("\"%s\",%u : %s.\n", classic.file.c_str(), classic.fileLine,
                         classic.text.c_str()),
              true);
    break;
  case ClassicShape::Undefined:
    // Written after pass 1, into the listing whatever it is.
    if (!gnuConsole(as))
      as.host.writeOut(classic.text.data(), classic.text.size());
    writeListing(as, classic.text.c_str());
    countListingLine(as);
    break;
  }
  if (gnuConsole(as))
    return;
  for (const std::string& hint : diagnostic.hints) {
    as.host.writeOut(hint.data(), hint.size());
    as.host.writeOut("\n", 1);
  }
}

// A warning's texts; as an error with --warnings=error.
void fillWarning(const Assembler& as, Diagnostic& diagnostic, Warning warning) {
  diagnostic.warning = std::string(warningRow(warning).name);
  if (as.options.warnings.asErrors) {
    diagnostic.severity = Severity::Error;
    diagnostic.classic.text = diagnostic.text + " [-Werror=" + diagnostic.warning + "]";
  } else {
    diagnostic.classic.text = "Warning: " + diagnostic.text + " [-W" + diagnostic.warning + "]";
  }
}

// A warning made an error counts as one, and may reach the limit on errors.
void countWarning(Assembler& as, const Diagnostic& diagnostic) {
  if (diagnostic.severity != Severity::Error)
    return;
  ++as.run.errorCount;
  stopAtErrorLimit(as);
}

} // namespace

void deliverDiagnostic(Assembler& as, const Diagnostic& diagnostic) {
  if (gnuConsole(as))
    writeGnuDiagnostic(as, diagnostic);
  writeClassic(as, diagnostic);
  if (as.diagnostics.collector != nullptr)
    as.diagnostics.collector->consume(diagnostic);
}

void reportErrorNamed(Assembler& as, ErrorCode code, std::string text, std::uint32_t column,
                      std::uint32_t endColumn, std::vector<std::string> hints) {
  ++as.run.errorCount;
  Diagnostic diagnostic = statementDiagnostic(as, Severity::Error, errorMessage(code),
                                              std::move(text), markerOffset(as), column, endColumn);
  diagnostic.code = code;
  diagnostic.hints = std::move(hints);
  deliverDiagnostic(as, diagnostic);
  // The rest of the line is dropped: the next token is the first one of the next line.
  as.lexer.dropRestOfLine();
  if (code == ErrorCode::NoMemory)
    throw RunAbort{exitcode::noMemory};
  stopAtErrorLimit(as);
}

void reportError(Assembler& as, ErrorCode code) { reportErrorNamed(as, code, errorMessage(code)); }

void reportErrorText(Assembler& as, const std::string& text) {
  ++as.run.errorCount;
  Diagnostic diagnostic =
      statementDiagnostic(as, Severity::Error, text, text, markerOffset(as), 0, 0);
  deliverDiagnostic(as, diagnostic);
  as.lexer.dropRestOfLine();
  stopAtErrorLimit(as);
}

void reportSourceWarning(Assembler& as, const std::string& text) {
  Diagnostic diagnostic =
      statementDiagnostic(as, Severity::Warning, "Warning: " + text, text, markerOffset(as), 0, 0);
  // With --warnings=error it is an error, as every warning is.
  if (as.options.warnings.asErrors) {
    diagnostic.severity = Severity::Error;
    diagnostic.classic.text = text;
  }
  deliverDiagnostic(as, diagnostic);
  countWarning(as, diagnostic);
}

bool warningOn(const Assembler& as, Warning warning) { return as.options.warnings.on(warning); }

void reportWarning(Assembler& as, Warning warning, std::string text, std::uint32_t column,
                   std::uint32_t endColumn) {
  if (as.run.pass != 2 || !warningOn(as, warning))
    return;
  std::optional<std::size_t> marker;
  if (endColumn > 1 && endColumn - 1 < std::char_traits<char>::length(as.input.lineBuffer))
    marker = endColumn - 1;
  Diagnostic diagnostic =
      statementDiagnostic(as, Severity::Warning, {}, std::move(text), marker, column, endColumn);
  fillWarning(as, diagnostic, warning);
  deliverDiagnostic(as, diagnostic);
  countWarning(as, diagnostic);
}

void reportWarningAt(Assembler& as, Warning warning, std::string text, const SourcePlace& place) {
  if (!warningOn(as, warning))
    return;
  Diagnostic diagnostic;
  diagnostic.severity = Severity::Warning;
  diagnostic.text = std::move(text);
  diagnostic.place = place;
  diagnostic.chainBeforeNote = noIncludeChain;
  diagnostic.classic.shape = ClassicShape::Place;
  diagnostic.classic.file = place.file;
  diagnostic.classic.fileLine = place.line;
  fillWarning(as, diagnostic, warning);
  deliverDiagnostic(as, diagnostic);
  countWarning(as, diagnostic);
}

void reportUndefinedLabel(Assembler& as, const char* name, std::uint32_t mainLine) {
  Diagnostic diagnostic;
  diagnostic.code = ErrorCode::UndefinedLabel;
  diagnostic.text = std::string("Undefined label ") + name;
  diagnostic.classic.shape = ClassicShape::Undefined;
  diagnostic.classic.text = formatText("File %s, Line %u : Undefined label %s\n",
                                       as.options.sourceName.c_str(), mainLine, name);
  if (as.diagnostics.keepsPlaces) {
    diagnostic.place = firstUseOf(as, name, mainLine);
    diagnostic.chainBeforeNote = noIncludeChain;
  }
  deliverDiagnostic(as, diagnostic);
  ++as.run.errorCount;
  stopAtErrorLimit(as);
}

void stopAtErrorLimit(Assembler& as) {
  const std::uint32_t limit = as.options.maxErrors;
  if (limit == 0 || as.run.errorCount < limit)
    return;
  Diagnostic diagnostic;
  diagnostic.severity = Severity::Fatal;
  diagnostic.text = formatText("Assembly stopped after %u error%s", limit, limit == 1 ? "" : "s");
  diagnostic.classic.text = diagnostic.text;
  deliverDiagnostic(as, diagnostic);
  throw RunAbort{exitcode::assembly};
}

void checkFileUnchanged(Assembler& as, const std::string& name, InputFile& file) {
  if (as.input.sameAsInPassOne(as.run.pass, file.identity()))
    return;
  printBoth(as, formatText("File %s changed during assembly.\n", name.c_str()));
  throw RunAbort{exitcode::file};
}

} // namespace zelk
