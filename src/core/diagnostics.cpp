#include "core/diagnostics.h"

#include "core/assembler.h"
#include "core/gnu_diagnostics.h"
#include "core/run_abort.h"
#include "isa/instruction_set.h"
#include "listing/listing.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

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

// The number of single-character edits (insertions, deletions, replacements and swaps of two
// neighbours) between a and b, or limit + 1 once it is more.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size() + limit || b.size() > a.size() + limit)
    return limit + 1;
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  for (std::size_t i = 0; i <= a.size(); ++i)
    for (std::size_t j = 0; j <= b.size(); ++j) {
      std::size_t& cell = d[i * width + j];
      if (i == 0 || j == 0) {
        cell = i + j;
        continue;
      }
      cell = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                       d[(i - 1) * width + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        cell = std::min(cell, d[(i - 2) * width + j - 2] + 1);
    }
  return d[a.size() * width + b.size()];
}

// Keeps the candidate nearest to a name, when it is near enough to be a misspelling of it: a
// third of the name's characters at most, and one for a short name.
struct Nearest {
  std::string_view name;
  std::string best;
  std::size_t distance = 0;
  void consider(std::string_view candidate) {
    const std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
    const std::size_t found = editDistance(name, candidate, limit);
    if (found == 0 || found > limit || (!best.empty() && found >= distance))
      return;
    best = std::string(candidate);
    distance = found;
  }
  std::string suggestion() const { return best.empty() ? "" : "; did you mean '" + best + "'?"; }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// The mnemonic field of the current line: after the label field and the blanks.
std::optional<std::pair<std::size_t, std::size_t>> mnemonicField(const Assembler& as) {
  const char* line = as.input.lineBuffer;
  std::size_t at = 0;
  while (line[at] != '\0' && !isBlank(line[at]) && line[at] != '\n')
    ++at;
  while (isBlank(line[at]))
    ++at;
  const std::size_t begin = at;
  while (isNameCharacter(line[at]))
    ++at;
  if (at == begin)
    return std::nullopt;
  return std::pair{begin, at};
}

// The operand field of the current line: after the mnemonic and the blanks, up to a comment
// (a ';' outside quotes) or the line's end, without the blanks before it.
std::optional<std::pair<std::size_t, std::size_t>> operandField(const Assembler& as) {
  const auto mnemonic = mnemonicField(as);
  if (!mnemonic)
    return std::nullopt;
  const char* line = as.input.lineBuffer;
  std::size_t at = mnemonic->second;
  while (isBlank(line[at]))
    ++at;
  const std::size_t begin = at;
  std::size_t end = at;
  for (char quote = 0; line[at] != '\0' && line[at] != '\n' && line[at] != '\r'; ++at) {
    const char c = line[at];
    if (quote == 0 && c == ';')
      break;
    if (quote == 0 && (c == '"' || c == '\''))
      quote = c;
    else if (c == quote)
      quote = 0;
    if (!isBlank(c))
      end = at + 1;
  }
  if (end == begin)
    return mnemonic;
  return std::pair{begin, end};
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The mnemonics of the forms that a larger processor than the 6800 adds, found at compile time:
// a name that is none of them is no instruction of a larger processor.
constexpr std::size_t addedFormCount() {
  std::size_t count = 0;
  for (const InstructionForm& form : instructionForms)
    count += form.mnemonic != nullptr && form.feature != feature::m6800 ? 1 : 0;
  return count;
}

constexpr std::array<const char*, addedFormCount()> addedMnemonics = [] {
  std::array<const char*, addedFormCount()> names{};
  std::size_t next = 0;
  for (const InstructionForm& form : instructionForms)
    if (form.mnemonic != nullptr && form.feature != feature::m6800)
      names[next++] = form.mnemonic;
  return names;
}();

// For a mnemonic that a larger processor of the family has and the run's lacks: what to
// assemble with to have it.
std::optional<std::string> processorAdvice(const Assembler& as, const std::string& mnemonic) {
  if (std::none_of(addedMnemonics.begin(), addedMnemonics.end(),
                   [&](const char* added) { return added[0] == mnemonic[0] && mnemonic == added; }))
    return std::nullopt;
  std::uint8_t features = 0;
  for (const InstructionForm& form : instructionForms)
    if (form.mnemonic != nullptr && mnemonic == form.mnemonic)
      features |= form.feature;
  if ((features & featuresOf(as.processor.cpu)) != 0)
    return std::nullopt;
  if ((features & feature::m6801) != 0)
    return std::string("it is a 6801 instruction: assemble with -x");
  return std::string("it is an HD6301 instruction: assemble with --cpu=6301");
}

// A mnemonic the run does not know: said so by name, with the processor that has it or a
// mnemonic it may be a misspelling of.
void nameMnemonic(Assembler& as, Diagnostic& diagnostic, std::uint32_t& column,
                  std::uint32_t& endColumn) {
  const auto field = mnemonicField(as);
  if (!field)
    return;
  const std::string_view written(as.input.lineBuffer + field->first, field->second - field->first);
  const std::string mnemonic = lowerCase(written);
  std::optional<std::string> advice = processorAdvice(as, mnemonic);
  if (diagnostic.code == ErrorCode::SyntaxError && !advice)
    return;
  column = static_cast<std::uint32_t>(field->first) + 1;
  endColumn = static_cast<std::uint32_t>(field->second) + 1;
  if (advice) {
    diagnostic.text = "unknown mnemonic '" + std::string(written) + "'; " + *advice;
    diagnostic.hints.push_back(std::string(written) + " is " + advice->substr(6) + ".");
    return;
  }
  // Only the GNU form and a collector read the text; past a hundred no more near names are
  // looked for.
  if (!as.diagnostics.keepsPlaces)
    return;
  Nearest nearest{mnemonic, {}, 0};
  if (as.diagnostics.suggestionsMade++ < 100)
    for (const InstructionForm& form : instructionForms)
      if (form.mnemonic != nullptr && form.on(as.processor.cpu))
        nearest.consider(form.mnemonic);
  diagnostic.text = "unknown mnemonic '" + std::string(written) + "'" + nearest.suggestion();
  diagnostic.cascade = as.diagnostics.includeMissed;
}

// A defined label that an undefined name may be a misspelling of, as "; did you mean 'x'?".
// The names are gathered once; past a hundred misspelt names no more are looked for.
std::string labelSuggestion(Assembler& as, const char* name) {
  DiagnosticState& state = as.diagnostics;
  if (state.suggestionsMade++ >= 100)
    return {};
  if (state.definedNames.empty())
    as.symbols.forEachInOrder(
        [](const Symbol& symbol) {
          return symbol.kind == SymbolKind::Fixed || symbol.kind == SymbolKind::Variable;
        },
        [&](Symbol& symbol) { state.definedNames.emplace_back(symbol.name); });
  Nearest nearest{name, {}, 0};
  for (const std::string& candidate : state.definedNames)
    nearest.consider(candidate);
  return nearest.suggestion();
}

// The GNU form's text of an error names its subject where the run knows it, and spans it.
void nameSubject(Assembler& as, Diagnostic& diagnostic, std::uint32_t& column,
                 std::uint32_t& endColumn) {
  const bool mnemonic =
      diagnostic.code == ErrorCode::InvalidMnemonic || diagnostic.code == ErrorCode::SyntaxError;
  // The classic form reads only the hint of a mnemonic of a larger processor.
  if (!as.diagnostics.keepsPlaces && !mnemonic)
    return;
  switch (diagnostic.code) {
  case ErrorCode::InvalidMnemonic:
  case ErrorCode::SyntaxError:
    nameMnemonic(as, diagnostic, column, endColumn);
    return;
  case ErrorCode::RedefinitionOfLabel: {
    const std::string label(as.statement.label.view());
    if (label.empty())
      return;
    diagnostic.text = "redefinition of label '" + label + "'";
    if (std::string_view(as.input.lineBuffer).substr(0, label.size()) == label) {
      column = 1;
      endColumn = static_cast<std::uint32_t>(label.size()) + 1;
    }
    auto first = as.diagnostics.definitions.find(label);
    if (first != as.diagnostics.definitions.end())
      diagnostic.notes.push_back({first->second, "first defined here"});
    return;
  }
  case ErrorCode::FileNotFound: {
    DiagnosticState& state = as.diagnostics;
    if (state.missingInclude.empty())
      return;
    std::string tried;
    for (const std::string& candidate : state.includeCandidates)
      tried += (tried.empty() ? "" : ", ") + candidate;
    diagnostic.text = "include file '" + state.missingInclude + "' not found; tried " + tried +
                      " and the including file's directory";
    state.missingInclude.clear();
    state.includeMissed = true;
    return;
  }
  default:
    return;
  }
}

} // namespace

void deliverDiagnostic(Assembler& as, const Diagnostic& diagnostic) {
  if (gnuConsole(as) && diagnostic.cascade && !as.diagnostics.cascadeNoted) {
    as.diagnostics.cascadeNoted = true;
    Diagnostic note;
    note.severity = Severity::Note;
    note.text = "errors that the missing include file may explain are not shown";
    writeGnuDiagnostic(as, note);
  }
  if (gnuConsole(as) && !diagnostic.cascade)
    writeGnuDiagnostic(as, diagnostic);
  writeClassic(as, diagnostic);
  if (as.diagnostics.collector != nullptr)
    as.diagnostics.collector->consume(diagnostic);
}

// Hands an error of the current statement on and goes on after it.
static void finishError(Assembler& as, const Diagnostic& diagnostic, ErrorCode code) {
  deliverDiagnostic(as, diagnostic);
  // The rest of the line is dropped: the next token is the first one of the next line.
  as.lexer.dropRestOfLine();
  if (code == ErrorCode::NoMemory)
    throw RunAbort{exitcode::noMemory};
  stopAtErrorLimit(as);
}

void reportErrorNamed(Assembler& as, ErrorCode code, std::string text, std::uint32_t column,
                      std::uint32_t endColumn, std::vector<std::string> hints) {
  ++as.run.errorCount;
  Diagnostic diagnostic = statementDiagnostic(as, Severity::Error, errorMessage(code),
                                              std::move(text), markerOffset(as), column, endColumn);
  diagnostic.code = code;
  diagnostic.hints = std::move(hints);
  finishError(as, diagnostic, code);
}

void reportError(Assembler& as, ErrorCode code) {
  ++as.run.errorCount;
  std::uint32_t column = 0;
  std::uint32_t endColumn = 0;
  Diagnostic named;
  named.code = code;
  named.text = errorMessage(code);
  if (!as.input.empty() && code != ErrorCode::NoMemory)
    nameSubject(as, named, column, endColumn);
  std::optional<std::size_t> marker = markerOffset(as);
  // Once the whole line is read, no marker is left: the GNU form spans the operand.
  if (column == 0 && !marker && !as.input.empty() && as.diagnostics.keepsPlaces) {
    if (const auto operand = operandField(as)) {
      column = static_cast<std::uint32_t>(operand->first) + 1;
      endColumn = static_cast<std::uint32_t>(operand->second) + 1;
    }
  }
  Diagnostic diagnostic = statementDiagnostic(as, Severity::Error, errorMessage(code),
                                              std::move(named.text), marker, column, endColumn);
  diagnostic.code = code;
  diagnostic.notes.insert(diagnostic.notes.begin(), named.notes.begin(), named.notes.end());
  diagnostic.hints = std::move(named.hints);
  diagnostic.cascade = named.cascade;
  finishError(as, diagnostic, code);
}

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

void noteOpenIf(Assembler& as) {
  if (!as.diagnostics.keepsPlaces || as.input.empty())
    return;
  Diagnostic located;
  placeDiagnostic(as, located, 0, 0);
  as.diagnostics.openIfs.push_back({std::move(located.place), std::move(located.includedFrom)});
}

void closeIf(Assembler& as) {
  if (!as.diagnostics.openIfs.empty())
    as.diagnostics.openIfs.pop_back();
}

void reportIfWithoutEndif(Assembler& as) {
  ++as.run.errorCount;
  const ErrorCode code = ErrorCode::IfWithoutEndif;
  Diagnostic diagnostic = statementDiagnostic(as, Severity::Error, errorMessage(code),
                                              errorMessage(code), std::nullopt, 0, 0);
  diagnostic.code = code;
  const std::vector<DiagnosticState::OpenIf>& open = as.diagnostics.openIfs;
  if (!open.empty()) {
    diagnostic.place = open.back().place;
    diagnostic.includedFrom = open.back().includedFrom;
    for (auto outer = open.rbegin() + 1; outer != open.rend(); ++outer) {
      SourcePlace place = outer->place;
      place.text.clear();
      diagnostic.notes.push_back({std::move(place), "enclosing if opened here"});
    }
  }
  deliverDiagnostic(as, diagnostic);
  stopAtErrorLimit(as);
}

bool warningOn(const Assembler& as, Warning warning) { return as.options.warnings.on(warning); }

void reportWarning(Assembler& as, Warning warning, std::string text, std::uint32_t column,
                   std::uint32_t endColumn) {
  if (as.run.pass != 2 || !warningOn(as, warning))
    return;
  std::optional<std::size_t> marker;
  if (endColumn > 1 && endColumn - 1 < std::char_traits<char>::length(as.input.lineBuffer))
    marker = endColumn - 1;
  // A warning without a subject of its own is about the statement's operand (in the GNU form;
  // the classic line gets no marker then).
  if (column == 0 && !as.input.empty()) {
    if (const auto operand = operandField(as)) {
      column = static_cast<std::uint32_t>(operand->first) + 1;
      endColumn = static_cast<std::uint32_t>(operand->second) + 1;
    }
  }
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
    diagnostic.text = std::string("undefined label '") + name + "'" + labelSuggestion(as, name);
    diagnostic.cascade = as.diagnostics.includeMissed;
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
