#include "lsp/analysis.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "lsp/overlay_host.h"
#include "lsp/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <tuple>

namespace zelk::lsp {

namespace {

// A place and a message built member by member (g++ 12 warns wrongly about the strings of
// nested aggregates built in one expression).
Place placeAt(std::string file, std::uint32_t line, std::uint32_t column, std::uint32_t length) {
  Place place;
  place.file = std::move(file);
  place.line = line;
  place.column = column;
  place.length = length;
  return place;
}

Message messageAt(Place at, std::string text, int severity = 1) {
  Message message;
  message.at = std::move(at);
  message.text = std::move(text);
  message.severity = severity;
  return message;
}

bool fileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  std::fclose(file);
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return std::nullopt;
  std::string text;
  char block[4096];
  while (std::size_t count = std::fread(block, 1, sizeof block, file))
    text.append(block, count);
  std::fclose(file);
  return text;
}

// The words of a flags file: its lines together, lines that begin with '#' left out.
std::vector<std::string> flagsWords(const std::string& text) {
  std::vector<std::string> words;
  LineIndex lines(text);
  for (std::size_t i = 0; i < lines.lineCount(); ++i) {
    std::string_view line = lines.line(text, i);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#')
      continue;
    for (std::string& word : splitCommandLine(line))
      words.push_back(std::move(word));
  }
  return words;
}

// Reads the options of a command line as the assembler does, into program: the source's
// argument, the layout and the comparison of mnemonics. A command line the assembler refuses
// leaves its message in program.error.
void readOptions(Program& program) {
  Assembler as;
  try {
    parseCommandLine(as, program.arguments);
  } catch (const RunAbort&) {
    std::string text = as.ownHost->out;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    program.error = text.empty() ? "the command line is not valid" : text;
    return;
  }
  // The classic layout's rules (its comment field), in --motorola and the dialects built on it.
  program.motorola = as.options.dialect.hasCommentField;
  program.ignoreCase = as.options.opcodeCompare == NameComparison::IgnoringCase;
  const std::string& name = as.options.sourceName;
  for (std::size_t at = program.arguments.size(); at > 0; --at) {
    const std::string& word = program.arguments[at - 1];
    if (word == name && word[0] != '-' && word[0] != '+') {
      program.sourceIndex = at - 1;
      break;
    }
  }
  // As the assembler does, a source named without its extension is looked for with one.
  std::string source = absolutePath(program.directory, name);
  if (!fileExists(source))
    for (const char* extension : {"zlk", "asm", "s"}) {
      std::string candidate = (source.back() == '.' ? source : source + ".") + extension;
      if (fileExists(candidate)) {
        source = candidate;
        break;
      }
    }
  program.source = source;
}

} // namespace

Program aloneWithOptionsOf(const Program& program, const std::string& path) {
  Program alone = program;
  alone.source = path;
  if (alone.sourceIndex < alone.arguments.size())
    alone.arguments[alone.sourceIndex] = path;
  else
    alone.arguments = {path};
  return alone;
}

Program programOf(const std::string& path) {
  std::string directory = directoryOf(path);
  for (std::string at = directory;;) {
    std::string flags = absolutePath(at, flagsFileName);
    if (std::optional<std::string> text = readWholeFile(flags)) {
      Program program;
      program.directory = at;
      program.flagsFile = flags;
      program.arguments = flagsWords(*text);
      readOptions(program);
      if (program.error.empty())
        return program;
      // A flags file the assembler refuses still says which file is the root: this one, alone.
      Program alone;
      alone.directory = directory;
      alone.source = path;
      alone.arguments = {path};
      alone.flagsFile = flags;
      alone.error = program.error;
      return alone;
    }
    std::string up = directoryOf(at);
    if (up == at || at == "." || at.empty())
      break;
    at = up;
  }
  Program program;
  program.directory = directory;
  program.source = path;
  program.arguments = {path};
  return program;
}

namespace {

// Collects what pass 1 tells of names, and the symbols' values at the end.
class NameCollector final : public NameObserver {
public:
  explicit NameCollector(Analysis& analysis) : analysis_(analysis) {}

  void noteName(const NameNote& note) override {
    Place at = placeAt(std::string(note.file), note.line, note.fromMacro ? 0 : note.column,
                       static_cast<std::uint32_t>(note.written.size()));
    auto key = std::make_tuple(at.file, at.line, at.column, std::string(note.name), note.role);
    // A macro expanded many times shows its lines many times.
    if (note.fromMacro && !seen_.insert(key).second)
      return;
    analysis_.names.push_back(
        {note.role, std::string(note.name), std::move(at), std::string(note.written)});
  }

  void runEnded(const SymbolTable& symbols) override {
    for (const NameAt& name : analysis_.names) {
      if (name.role == NameRole::Include)
        continue;
      auto [entry, added] = analysis_.values.try_emplace(name.name);
      if (!added)
        continue;
      if (const Symbol* symbol = symbols.find(name.name)) {
        entry->second.macro = symbol->kind == SymbolKind::Macro;
        entry->second.defined =
            symbol->kind == SymbolKind::Fixed || symbol->kind == SymbolKind::Variable;
        entry->second.value = symbol->value;
      }
    }
    // The run defines the names of its processor before pass 1.
    auto defined = [&](const char* name) {
      const Symbol* symbol = symbols.find(name);
      return symbol != nullptr && symbol->kind == SymbolKind::Fixed;
    };
    analysis_.processor = defined("__6301__")   ? Processor::HD6301
                          : defined("__6801__") ? Processor::M6801
                                                : Processor::M6800;
  }

private:
  Analysis& analysis_;
  std::set<std::tuple<std::string, std::uint32_t, std::uint32_t, std::string, NameRole>> seen_;
};

Place placeOf(const SourcePlace& place) {
  return placeAt(place.file, place.line, place.column,
                 place.endColumn > place.column ? place.endColumn - place.column : 0);
}

// The messages of the run, from its diagnostics: a message of the run as a whole stands at the
// top of the root source; the files that include a message's file and the notes of its
// expansions and first definitions are its related places.
void readMessages(Analysis& analysis, const std::vector<Diagnostic>& diagnostics) {
  // A pasted megabyte of noise makes thousands of errors; an editor shows the first ones.
  constexpr std::size_t maxMessages = 1000;
  std::size_t count = 0;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (++count > maxMessages)
      break;
    Place at = diagnostic.place.file.empty() || diagnostic.place.line == 0
                   ? placeAt(analysis.program.source, 1, 0, 0)
                   : placeOf(diagnostic.place);
    std::string text = diagnostic.text;
    for (const std::string& hint : diagnostic.hints)
      text += "\n" + hint;
    Message message =
        messageAt(std::move(at), std::move(text), diagnostic.severity == Severity::Warning ? 2 : 1);
    for (const DiagnosticNote& note : diagnostic.notes)
      message.related.emplace_back(placeOf(note.place), note.text);
    for (const SourcePlace& includer : diagnostic.includedFrom)
      message.related.emplace_back(placeOf(includer), "included from here");
    analysis.messages[message.at.file].push_back(std::move(message));
  }
}

// The part of a line a message's column points at: the name there, or the name just before it
// (a mnemonic is found wrong at the blank after it), or a word up to a blank; the whole line
// when the column lies beyond it.
void markWord(std::string_view line, Place& at) {
  if (at.column == 0 || at.column > line.size() + 1) {
    at.column = 0;
    return;
  }
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  // The assembler's lines hold at most 251 characters: so does a word it points at.
  line = line.substr(0, std::min<std::size_t>(line.size(), at.column + 256));
  std::size_t begin = at.column - 1;
  std::size_t end = begin;
  if (begin < line.size() && isNameCharacter(line[begin])) {
    while (begin > 0 && isNameCharacter(line[begin - 1]))
      --begin;
    end = begin;
    while (end < line.size() && isNameCharacter(line[end]))
      ++end;
  } else if (begin > 0 && isNameCharacter(line[begin - 1]) &&
             (begin == line.size() || isBlank(line[begin]))) {
    while (begin > 0 && isNameCharacter(line[begin - 1]))
      --begin;
  } else {
    while (end < line.size() && !isBlank(line[end]))
      ++end;
  }
  if (end == begin)
    end = std::min(begin + 1, line.size());
  at.column = static_cast<std::uint32_t>(begin) + 1;
  at.length = static_cast<std::uint32_t>(std::max<std::size_t>(end - begin, 1));
}

// Puts the lengths of the messages' ranges, and the first definition beside a redefinition.
// Turns a place's columns, which count characters of the file's line as the run counts them,
// into bytes of the line.
void columnsInBytes(const Analysis& analysis, std::map<std::string, LineIndex>& indexes,
                    Place& place) {
  const std::string* text = analysis.textOf(place.file);
  if (text == nullptr || place.column == 0 || place.line == 0)
    return;
  auto [index, added] = indexes.try_emplace(place.file, *text);
  std::string_view line = index->second.line(*text, place.line - 1);
  std::size_t begin = byteOfCharacter(line, place.column - 1);
  std::size_t end = byteOfCharacter(line, place.column - 1 + place.length);
  place.column = static_cast<std::uint32_t>(begin) + 1;
  place.length = static_cast<std::uint32_t>(end - begin);
}

void finishMessages(Analysis& analysis) {
  std::map<std::string, LineIndex> indexes;
  for (auto& [file, list] : analysis.messages) {
    const std::string* text = analysis.textOf(file);
    if (text == nullptr)
      continue;
    LineIndex lines(*text);
    for (Message& message : list) {
      columnsInBytes(analysis, indexes, message.at);
      for (auto& [place, note] : message.related)
        columnsInBytes(analysis, indexes, place);
      if (message.at.length == 0)
        markWord(lines.line(*text, message.at.line - 1), message.at);
      // A label defined again points at its first definition, unless the run's note does.
      std::string lowered = message.text;
      for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool firstShown =
          std::any_of(message.related.begin(), message.related.end(),
                      [](const auto& related) { return related.second == "first defined here"; });
      if (firstShown ||
          (lowered.rfind("redefinition", 0) != 0 && lowered.rfind("phase error", 0) != 0))
        continue;
      // The name defined on the line, and where it was defined first.
      for (std::size_t index : analysis.namesByFile[file]) {
        const NameAt& name = analysis.names[index];
        if (name.at.line != message.at.line || name.role == NameRole::Use ||
            name.role == NameRole::MacroUse)
          continue;
        auto first = analysis.definitions.find(name.name);
        if (first != analysis.definitions.end() && !first->second.empty()) {
          const Place& place = analysis.names[first->second.front()].at;
          if (place != name.at)
            message.related.emplace_back(place, "first defined here");
        }
        break;
      }
    }
  }
}

// The names of the program that a macro invocation passes as arguments: the expansion names
// them on the lines of the macro's definition, where they are not written, so they are found on
// the invocation line (outside strings), as uses.
void addMacroArguments(const Analysis& analysis,
                       std::unordered_map<std::string, LineIndex>& indexes,
                       std::vector<NameAt>& placed) {
  const std::size_t invocations = placed.size();
  for (std::size_t i = 0; i < invocations; ++i) {
    if (placed[i].role != NameRole::MacroUse || placed[i].at.column == 0)
      continue;
    const Place invocation = placed[i].at;
    const std::string* text = analysis.textOf(invocation.file);
    if (text == nullptr)
      continue;
    auto [index, added] = indexes.try_emplace(invocation.file, *text);
    std::string_view line = index->second.line(*text, invocation.line - 1);
    line = line.substr(0, std::min<std::size_t>(line.size(), 1024));
    for (std::size_t at = invocation.column - 1 + invocation.length; at < line.size();) {
      const char c = line[at];
      if (c == '"' || c == '\'') {
        std::size_t close = line.find(c, at + 1);
        at = close == std::string_view::npos ? line.size() : close + 1;
        continue;
      }
      if (!isNameStart(c) || (at > 0 && (isNameCharacter(line[at - 1]) || line[at - 1] == '$'))) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < line.size() && isNameCharacter(line[end]))
        ++end;
      std::string word(line.substr(at, end - at));
      auto value = analysis.values.find(word);
      if (value != analysis.values.end() && (value->second.defined || value->second.macro))
        placed.push_back(
            {NameRole::Use, word,
             placeAt(invocation.file, invocation.line, static_cast<std::uint32_t>(at) + 1,
                     static_cast<std::uint32_t>(end - at)),
             word});
      at = end;
    }
  }
}

// Finds in the texts the columns that pass 1 could not tell (definitions, and names on lines
// of macro definitions), and indexes the names by file and the definitions by name.
void placeNames(Analysis& analysis, bool foldMacroCase) {
  std::unordered_map<std::string, LineIndex> indexes;
  std::vector<NameAt> placed;
  placed.reserve(analysis.names.size());
  for (NameAt& name : analysis.names) {
    if (name.role == NameRole::Include) {
      // The run opened the file by a name relative to the program's directory.
      name.name = absolutePath(analysis.program.directory, name.name);
      placed.push_back(std::move(name));
      continue;
    }
    const std::string* text = analysis.textOf(name.at.file);
    if (text == nullptr || name.at.line == 0)
      continue;
    auto [index, added] = indexes.try_emplace(name.at.file, *text);
    std::string_view line = index->second.line(*text, name.at.line - 1);
    const bool foldCase = foldMacroCase && name.role == NameRole::MacroUse;
    if (name.at.column != 0)
      name.at.column = static_cast<std::uint32_t>(byteOfCharacter(line, name.at.column - 1)) + 1;
    if (name.at.column == 0) {
      // The assembler reads at most 251 characters of a line (the rest as lines of the same
      // number): a name it met stands near the line's start, and a pasted megabyte on one line
      // is not searched once for every name.
      constexpr std::size_t searched = 1024;
      std::string_view start = line.substr(0, searched);
      std::size_t at = findName(start, name.written, foldCase);
      // A local label defined in column 1 is written without its scope.
      auto [first, last] = nameAround(start, 0);
      std::string_view label = start.substr(first, last - first);
      if (at == std::string_view::npos && first == 0 && !label.empty() && label[0] == '.' &&
          name.name.size() > label.size() &&
          name.name.compare(name.name.size() - label.size(), label.size(), label) == 0) {
        at = 0;
        name.at.length = static_cast<std::uint32_t>(label.size());
      }
      // A name a macro's argument brought into its expansion is not in the definition's line.
      if (at == std::string_view::npos)
        continue;
      name.at.column = static_cast<std::uint32_t>(at) + 1;
    }
    placed.push_back(std::move(name));
  }
  addMacroArguments(analysis, indexes, placed);
  // The same place may come twice (a name that pass 1 saw in two roles keeps the first).
  std::set<std::tuple<std::string, std::uint32_t, std::uint32_t>> seen;
  analysis.names.clear();
  for (NameAt& name : placed)
    if (name.role == NameRole::Include ||
        seen.emplace(name.at.file, name.at.line, name.at.column).second)
      analysis.names.push_back(std::move(name));
  for (std::size_t i = 0; i < analysis.names.size(); ++i) {
    const NameAt& name = analysis.names[i];
    analysis.namesByFile[name.at.file].push_back(i);
    if (name.role != NameRole::Use && name.role != NameRole::MacroUse &&
        name.role != NameRole::Include)
      analysis.definitions[name.name].push_back(i);
  }
}

// The command line of a run in the editor: the source by its absolute name, without the
// sign-on line.
std::vector<std::string> editorArguments(const Program& program) {
  std::vector<std::string> arguments = program.arguments;
  if (program.sourceIndex < arguments.size())
    arguments[program.sourceIndex] = program.source;
  arguments.insert(arguments.begin(), "-q");
  return arguments;
}

} // namespace

const std::string* Analysis::textOf(const std::string& path) const {
  auto found = texts.find(path);
  return found == texts.end() ? nullptr : found->second.get();
}

std::optional<std::size_t> Analysis::nameAt(const std::string& file, std::uint32_t line,
                                            std::uint32_t column) const {
  auto list = namesByFile.find(file);
  if (list == namesByFile.end())
    return std::nullopt;
  for (std::size_t index : list->second) {
    const Place& at = names[index].at;
    if (names[index].role != NameRole::Include && at.line == line && at.column <= column &&
        column < at.column + at.length)
      return index;
  }
  return std::nullopt;
}

std::shared_ptr<Analysis> analyze(const Program& program, Host& disk,
                                  const std::map<std::string, std::string>& buffers,
                                  const std::function<bool()>& cancelled) {
  auto analysis = std::make_shared<Analysis>();
  analysis->program = program;
  OverlayHost host(disk, buffers, program.directory, cancelled);
  if (!program.error.empty()) {
    analysis->messages[program.source].push_back(
        messageAt(placeAt(program.source, 1, 0, 0), program.flagsFile + ": " + program.error));
  }
  NameCollector names(*analysis);
  DiagnosticCollector diagnostics;
  analysis->exitCode = runAssembler(host, editorArguments(program), &diagnostics, &names);
  analysis->texts = std::move(host.texts);
  placeNames(*analysis, program.motorola);
  readMessages(*analysis, diagnostics.diagnostics);
  // A run that ended without a message of its own (a file it could not open, a command line it
  // refused) says why on standard output.
  if (analysis->exitCode != 0 && analysis->messages.empty()) {
    std::string text = host.out;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    std::size_t lastLine = text.rfind('\n');
    if (lastLine != std::string::npos)
      text.erase(0, lastLine + 1);
    if (text.empty())
      text = "The assembler stopped with exit code " + std::to_string(analysis->exitCode);
    analysis->messages[program.source].push_back(messageAt(placeAt(program.source, 1, 0, 0), text));
  }
  finishMessages(*analysis);
  return analysis;
}

} // namespace zelk::lsp
