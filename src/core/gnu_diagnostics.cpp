#include "core/gnu_diagnostics.h"

#include "core/assembler.h"

#include <algorithm>
#include <optional>

namespace zelk {

namespace {

// The colours of GNU tools: the place bold, "error:" bold red, "note:" bold cyan, the caret
// bold green. Each sequence also clears the rest of the line, as theirs do.
constexpr char bold[] = "\033[01m\033[K";
constexpr char red[] = "\033[01;31m\033[K";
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

// "In file included from b.zlk:7,\n                 from a.zlk:3:\n": the files below level,
// innermost first, each at its include line; empty for the main file.
std::string includeChain(Assembler& as, int level) {
  std::string text;
  for (int below = level - 1; below >= 0; --below) {
    const SourceFrame& frame = frameAt(as, below);
    if (frame.isMacro())
      continue;
    text += text.empty() ? "In file included from " : ",\n                 from ";
    text += painted(as, bold,
                    formatText("%s:%u", foundName(as, openedName(as, below)).c_str(), frame.line));
  }
  return text.empty() ? text : text + ":\n";
}

// "file:line:column: kind: " in the colours of its parts.
std::string heading(const Assembler& as, const std::string& file, std::uint32_t line,
                    std::uint32_t column, const char* colour, const char* kind) {
  return painted(as, bold, formatText("%s:%u:%u:", file.c_str(), line, std::max(column, 1u))) +
         " " + painted(as, colour, std::string(kind) + ": ");
}

// The line and, under it, a caret at column; the tabs before the column are kept, so that the
// caret stands under its character whatever the tab stops.
std::string markedLine(const Assembler& as, const std::string& text, std::uint32_t column) {
  std::string under;
  for (std::size_t at = 0; at + 1 < std::max(column, 1u); ++at)
    under += at < text.size() && text[at] == '\t' ? '\t' : ' ';
  return text + "\n" + under + painted(as, green, "^") + "\n";
}

// The current line without its line feed.
std::string currentLine(const Assembler& as) {
  std::string text = as.input.lineBuffer;
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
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

void writeGnuError(Assembler& as, const char* message, std::uint32_t column) {
  const int top = as.input.depth - 1;
  const int file = fileLevel(as);
  const Place at = nearestPlace(as, top);
  std::string text;
  bool chained = false;
  // The include chain comes before the first line that names the file being read, unless the
  // message before showed the same.
  auto placeLine = [&](const Place& place, std::uint32_t placeColumn, const char* colour,
                       const char* kind) {
    if (!chained && place.level == file) {
      std::string chain = includeChain(as, file);
      if (chain != as.diagnostics.lastIncludeChain)
        text += chain;
      as.diagnostics.lastIncludeChain = std::move(chain);
      chained = true;
    }
    text += heading(as, place.file, place.line, placeColumn, colour, kind);
  };
  placeLine(at, at.level == top ? column : 1, red, "error");
  text += message;
  text += '\n';
  // The text in the line buffer is the line of the top frame only.
  if (at.level == top)
    text += markedLine(as, currentLine(as), column);
  for (int level = top; level > file; --level) {
    placeLine(nearestPlace(as, level - 1), 1, cyan, "note");
    text += "in expansion of macro '" + painted(as, bold, frameAt(as, level).name) + "'\n";
  }
  writeBlock(as, text);
}

void writeGnuMessage(Assembler& as, const char* kind, const std::string& text) {
  writeBlock(as, painted(as, bold, "zelk:") + " " + painted(as, red, std::string(kind) + ": ") +
                     text + "\n");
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
  if (start >= line && start < line + use.text.size())
    use.column = static_cast<std::uint32_t>(start - line) + 1;
}

void writeGnuUndefined(Assembler& as, const Symbol& symbol) {
  auto use = as.diagnostics.firstUses.find(symbol.name);
  SourcePlace place;
  if (use != as.diagnostics.firstUses.end())
    place = use->second;
  else
    place = {foundName(as, as.options.sourcePath), static_cast<std::uint32_t>(symbol.value), 0, {}};
  std::string text = heading(as, place.file, place.line, place.column, red, "error") +
                     "Undefined label " + symbol.name + "\n";
  if (!place.text.empty())
    text += markedLine(as, place.text, place.column);
  writeBlock(as, text);
}

} // namespace zelk
