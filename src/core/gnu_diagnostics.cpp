#include "core/gnu_diagnostics.h"

#include "core/assembler.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace zelk {

namespace {

// The colours of GNU tools: the place bold, "error:" bold red, "warning:" bold magenta,
// "note:" bold cyan, the caret bold green. Each sequence also clears the rest of the line, as
// theirs do.
constexpr char bold[] = "\033[01m\033[K";
constexpr char red[] = "\033[01;31m\033[K";
constexpr char magenta[] = "\033[01;35m\033[K";
constexpr char cyan[] = "\033[01;36m\033[K";
constexpr char green[] = "\033[01;32m\033[K";
constexpr char plain[] = "\033[m\033[K";

std::string painted(const Assembler& as, const char* colour, const std::string& text) {
  if (!as.diagnostics.color)
    return text;
  return colour + text + plain;
}

const SourceFrame& frameAt(const Assembler& as, int level) {
  return as.input.frames[static_cast<std::size_t>(level)];
}

// A file's name as its user can open it: as found on disk, with the case it has there; as
// the run opened it when it is no longer there.
const std::string& foundName(Assembler& as, const std::string& opened) {
  auto [entry, added] = as.diagnostics.foundNames.try_emplace(opened);
  if (added)
    entry->second = as.host.foundName(opened).value_or(opened);
  return entry->second;
}

// A line of a file, and the level of the input stack that reads it.
struct Place {
  int level;
  std::string file;
  std::uint32_t line;
};

// The line that the frame at level reads: a file's line, or, for a macro expansion, the line
// of the definition that the expansion has reached; nothing for a macro whose definition was
// not read from a file.
std::optional<Place> placeOf(Assembler& as, int level) {
  const SourceFrame& frame = frameAt(as, level);
  if (!frame.isMacro())
    return Place{level, foundName(as, openedName(as, level)), frame.line};
  if (frame.isRepeat()) {
    const RepeatRounds& rounds = as.input.rounds[static_cast<std::size_t>(level)];
    const std::size_t index = std::max<std::uint32_t>(frame.line, 1) - 1;
    if (index >= rounds.sourceLines.size())
      return std::nullopt;
    return Place{level, foundName(as, rounds.sourceFile), rounds.sourceLines[index]};
  }
  auto source = as.diagnostics.macroSources.find(frame.name);
  if (source == as.diagnostics.macroSources.end())
    return std::nullopt;
  std::size_t index = std::max<std::uint32_t>(frame.line, 1) - 1;
  if (index >= source->second.lines.size())
    return std::nullopt;
  return Place{level, foundName(as, source->second.file), source->second.lines[index]};
}

// The place of the frame at level, or of the nearest one below it that has one; the main file
// always has.
Place nearestPlace(Assembler& as, int level) {
  for (; level > 0; --level)
    if (std::optional<Place> place = placeOf(as, level))
      return *place;
  return *placeOf(as, 0);
}

// The level of the innermost frame that reads a file.
int fileLevel(const Assembler& as) {
  int level = as.input.depth - 1;
  while (level > 0 && frameAt(as, level).isMacro())
    --level;
  return level;
}

// Whether byte is the first byte of a character: anything but a UTF-8 continuation byte.
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; }

// The characters of the file's line before the current line of the frame at level: those of
// the earlier pieces of a long line, 0 for a line read whole or an expanded one.
std::uint32_t pieceStart(const Assembler& as, int level) {
  const SourceFrame& frame = frameAt(as, level);
  return !frame.isMacro() && frame.pieceLine != 0 && frame.pieceLine == frame.line
             ? frame.pieceColumn
             : 0;
}

// The column, in characters of the file's line, of byteColumn (1-based, in bytes of the
// current line, 0 for none) in the current line read at level.
std::uint32_t characterColumn(const Assembler& as, int level, std::uint32_t byteColumn) {
  if (byteColumn == 0)
    return 0;
  const char* line = as.input.lineBuffer;
  const std::size_t length = std::char_traits<char>::length(line);
  std::uint32_t characters = 0;
  for (std::size_t at = 0; at + 1 < byteColumn && at < length; ++at)
    characters += startsCharacter(line[at]) ? 1 : 0;
  // A column past the text (the line's end) stays as many bytes past it.
  if (byteColumn - 1 > length)
    characters += static_cast<std::uint32_t>(byteColumn - 1 - length);
  return pieceStart(as, level) + characters + 1;
}

// The current line without its line feed.
std::string currentLine(const Assembler& as) {
  std::string text = as.input.lineBuffer;
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// "In file included from b.zlk:7,\n                 from a.zlk:3:\n": innermost first; empty
// for the main file.
std::string includeChain(const Assembler& as, const std::vector<SourcePlace>& includers) {
  std::string text;
  for (const SourcePlace& includer : includers) {
    text += text.empty() ? "In file included from " : ",\n                 from ";
    text += painted(as, bold, formatText("%s:%u", includer.file.c_str(), includer.line));
  }
  return text.empty() ? text : text + ":\n";
}

// "file:line:column: kind: " in the colours of its parts.
std::string heading(const Assembler& as, const SourcePlace& place, const char* colour,
                    const char* kind) {
  return painted(
             as, bold,
             formatText("%s:%u:%u:", place.file.c_str(), place.line, std::max(place.column, 1u))) +
         " " + painted(as, colour, std::string(kind) + ": ");
}

// The line and, under it, a caret at column and a '~' under each further character of the
// subject up to endColumn; the tabs before the column are kept, so that the caret stands under
// its character whatever the tab stops.
std::string markedLine(const Assembler& as, const SourcePlace& place) {
  // The column counts characters of the file's line, of which text begins at textStart.
  const std::uint32_t column = std::max(place.column, place.textStart + 1) - place.textStart;
  std::string under;
  std::size_t at = 0;
  for (std::uint32_t character = 1; character < column; ++character) {
    under += at < place.text.size() && place.text[at] == '\t' ? '\t' : ' ';
    if (at < place.text.size())
      ++at;
    while (at < place.text.size() && !startsCharacter(place.text[at]))
      ++at;
  }
  std::string mark = "^";
  if (place.endColumn > std::max(place.column, 1u) + 1)
    mark.append(place.endColumn - std::max(place.column, 1u) - 1, '~');
  return place.text + "\n" + under + painted(as, green, mark) + "\n";
}

const char* kindOf(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Fatal:
    return "fatal error";
  case Severity::Note:
    return "note";
  }
  return "error";
}

const char* colourOf(Severity severity) {
  return severity == Severity::Warning ? magenta : severity == Severity::Note ? cyan : red;
}

// A message goes out whole; after a progress line, which a carriage return ends, it starts a
// line of its own, so that a captured log holds it as a line.
void writeBlock(Assembler& as, const std::string& text) {
  if (as.host.errLineOpen())
    as.host.writeErr("\n", 1);
  as.host.writeErr(text.data(), text.size());
}

} // namespace

const std::string& openedName(const Assembler& as, int level) {
  return level == 0 ? as.options.sourcePath : frameAt(as, level).name;
}

StatementPlace statementPlace(Assembler& as, const char* at) {
  const int top = as.input.depth - 1;
  const Place place = nearestPlace(as, top);
  StatementPlace result{place.file, place.line, 0};
  const char* line = as.input.lineBuffer;
  // A line of a macro expansion is not the line of its definition: its columns differ.
  if (place.level == top && !frameAt(as, top).isMacro() && at != nullptr &&
      std::less_equal<>()(line, at) && std::less<>()(at, line + sizeof as.input.lineBuffer))
    result.column = characterColumn(as, top, static_cast<std::uint32_t>(at - line) + 1);
  return result;
}

void placeDiagnostic(Assembler& as, Diagnostic& diagnostic, std::uint32_t column,
                     std::uint32_t endColumn) {
  const int top = as.input.depth - 1;
  const int file = fileLevel(as);
  const Place at = nearestPlace(as, top);
  SourcePlace& place = diagnostic.place;
  place.file = at.file;
  place.line = at.line;
  // The text in the line buffer is the line of the top frame only.
  if (at.level == top) {
    place.column = characterColumn(as, top, column);
    place.endColumn = characterColumn(as, top, endColumn);
    place.text = currentLine(as);
    place.textStart = pieceStart(as, top);
  } else {
    place.column = 1;
  }
  for (int below = file - 1; below >= 0; --below)
    if (!frameAt(as, below).isMacro())
      diagnostic.includedFrom.push_back(
          {foundName(as, openedName(as, below)), frameAt(as, below).line, 0, 0, {}, 0});
  // The include chain comes before the first line that names the file being read.
  diagnostic.chainBeforeNote = at.level == file ? -1 : noIncludeChain;
  for (int level = top; level > file; --level) {
    const Place expansion = nearestPlace(as, level - 1);
    if (diagnostic.chainBeforeNote == noIncludeChain && expansion.level == file)
      diagnostic.chainBeforeNote = static_cast<int>(diagnostic.notes.size());
    const SourceFrame& frame = frameAt(as, level);
    diagnostic.notes.push_back(
        {{expansion.file, expansion.line, 1, 0, {}, 0},
         frame.isRepeat()
             ? "in round " +
                   std::to_string(as.input.rounds[static_cast<std::size_t>(level)].round) +
                   " of this " + frame.name + " block"
             : "in expansion of macro '" + frame.name + "'"});
  }
}

void writeGnuDiagnostic(Assembler& as, const Diagnostic& diagnostic) {
  const char* kind = kindOf(diagnostic.severity);
  const char* colour = colourOf(diagnostic.severity);
  std::string message = diagnostic.text;
  if (!diagnostic.warning.empty())
    message += diagnostic.severity == Severity::Warning ? " [-W" + diagnostic.warning + "]"
                                                        : " [-Werror=" + diagnostic.warning + "]";
  if (diagnostic.place.file.empty()) {
    writeBlock(as, painted(as, bold, "zelk:") + " " +
                       painted(as, colour, std::string(kind) + ": ") + message + "\n");
    return;
  }
  std::string text;
  // The include chain shows only when it differs from the one the message before showed.
  auto chain = [&] {
    std::string included = includeChain(as, diagnostic.includedFrom);
    if (included != as.diagnostics.lastIncludeChain)
      text += included;
    as.diagnostics.lastIncludeChain = std::move(included);
  };
  if (diagnostic.chainBeforeNote == -1)
    chain();
  text += heading(as, diagnostic.place, colour, kind) + message + "\n";
  if (!diagnostic.place.text.empty())
    text += markedLine(as, diagnostic.place);
  for (std::size_t note = 0; note < diagnostic.notes.size(); ++note) {
    if (diagnostic.chainBeforeNote == static_cast<int>(note))
      chain();
    const DiagnosticNote& related = diagnostic.notes[note];
    text += heading(as, related.place, cyan, "note") + related.text + "\n";
    if (!related.place.text.empty())
      text += markedLine(as, related.place);
  }
  writeBlock(as, text);
}

void noteFirstUse(Assembler& as, std::string_view name) {
  auto [entry, added] = as.diagnostics.firstUses.try_emplace(std::string(name));
  if (!added || as.input.empty())
    return;
  const int top = as.input.depth - 1;
  const Place at = nearestPlace(as, top);
  SourcePlace& use = entry->second;
  use.file = at.file;
  use.line = at.line;
  if (at.level != top)
    return;
  use.text = currentLine(as);
  const char* start = as.lexer.tokenStart;
  const char* line = as.input.lineBuffer;
  use.textStart = pieceStart(as, top);
  if (start >= line && start < line + use.text.size()) {
    const auto offset = static_cast<std::uint32_t>(start - line);
    use.column = characterColumn(as, top, offset + 1);
    use.endColumn = characterColumn(as, top, offset + 1 + static_cast<std::uint32_t>(name.size()));
  }
}

SourcePlace firstUseOf(Assembler& as, const char* name, std::uint32_t mainLine) {
  auto use = as.diagnostics.firstUses.find(name);
  if (use != as.diagnostics.firstUses.end())
    return use->second;
  return {foundName(as, as.options.sourcePath), mainLine, 0, 0, {}, 0};
}

SourcePlace currentPlace(Assembler& as) {
  Diagnostic located;
  placeDiagnostic(as, located, 0, 0);
  return located.place;
}

} // namespace zelk
