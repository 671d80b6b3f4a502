#include "source/reader.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/name_notes.h"
#include "debuginfo/debug_file.h"
#include "source/macros.h"
#include "source/object_include.h"
#include "source/text_chunks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zelk {

namespace {

constexpr char endOfFileMark = InputStack::endOfFileMark;

// How copying a line of a file ended: at its line feed, cut after the longest line, or at the
// end of the file.
enum class FileRead { Line, Cut, EndOfFile };

// The window is read a chunk at a time, so it is followed by as many bytes of slack.
constexpr std::size_t windowSlack = chunkSize;

// Reads the window after the one the cursor has reached the end of; false when the file has no
// more bytes.
bool nextWindow(Assembler& as, SourceFrame& frame) {
  frame.position += InputStack::windowSize;
  frame.handle->seek(frame.position);
  if (as.input.fillWindow(frame) == 0) {
    // The window keeps no bytes of the frame's own.
    frame.position -= InputStack::windowSize;
    as.input.windowFile = -1;
    as.input.fileBuffer[InputStack::windowSize] = endOfFileMark;
    return false;
  }
  return true;
}

// Copies the rest of the line of the top file frame into lineBuffer (without its terminator),
// from the cursor on, with count characters already copied. Runs of text are copied a chunk at
// a time; the cursor and the count stay in locals, since a store of a character may alias any
// field the compiler would otherwise have to read back.
FileRead copyFileLine(Assembler& as, SourceFrame& frame, std::size_t cursor, int& count) {
  char* const window = as.input.fileBuffer.get();
  char* const line = as.input.lineBuffer;
  static_assert(sizeof as.input.lineBuffer >= InputStack::maxLineLength + windowSlack);
  FileRead result = FileRead::Line;
  for (;;) {
    if (count + static_cast<int>(chunkSize) <= InputStack::maxLineLength) {
      Chunk chunk;
      std::memcpy(&chunk, window + cursor, sizeof chunk);
      std::memcpy(line + count, &chunk, sizeof chunk);
      const int text = leadingText(chunk);
      cursor += static_cast<std::size_t>(text);
      count += text;
      if (text == static_cast<int>(chunkSize)) {
        if (count == InputStack::maxLineLength) {
          result = FileRead::Cut;
          break;
        }
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(window[cursor]);
    ++cursor;
    if (c == '\n')
      break;
    // Printable bytes, bytes from 0x80 up and tabs are the line's text.
    if (c >= 0x20 || c == '\t') {
      line[count++] = static_cast<char>(c);
      if (count == InputStack::maxLineLength) {
        result = FileRead::Cut;
        break;
      }
      continue;
    }
    if (c == endOfFileMark) {
      --cursor;
      if (cursor != InputStack::windowSize || !nextWindow(as, frame)) {
        result = FileRead::EndOfFile;
        break;
      }
      cursor = 0;
    }
    // Carriage returns, form feeds and other control bytes never reach the line.
  }
  frame.cursor = cursor;
  return result;
}

// The common line: its text up to a line feed, copied in whole chunks while the line has room
// for one. Returns whether the line ended at its line feed, which is consumed; otherwise
// copyFileLine must look closer (at a control byte other than the line feed, or a line nearly
// full), and goes on from the cursor and count given back.
bool copyPlainLine(InputStack& input, std::size_t& cursor, int& count) {
  const char* const window = input.fileBuffer.get();
  char* const line = input.lineBuffer;
  std::size_t at = cursor;
  int copied = 0;
  for (;;) {
    Chunk chunk;
    std::memcpy(&chunk, window + at, sizeof chunk);
    std::memcpy(line + copied, &chunk, sizeof chunk);
    const int text = leadingText(chunk);
    at += static_cast<std::size_t>(text);
    copied += text;
    if (text != static_cast<int>(chunkSize) ||
        copied + static_cast<int>(chunkSize) > InputStack::maxLineLength)
      break;
  }
  cursor = at;
  count = copied;
  if (window[at] != '\n')
    return false;
  cursor = at + 1;
  return true;
}

void terminateLine(Assembler& as, int length) {
  as.input.lineBuffer[length] = '\n';
  as.input.lineBuffer[length + 1] = '\0';
}

// Pops the top file frame at the end of its file; false when the input has ended.
bool endOfFile(Assembler& as) {
  InputStack& input = as.input;
  input.top() = SourceFrame{};
  --input.depth;
  if (input.empty()) {
    input.filesOpened = 0;
    return false;
  }
  input.resumeFrame();
  return true;
}

// Writes "Reading line %5u\r" with line, formatted without printf: it comes every hundred
// lines.
[[gnu::noinline]] void writeProgress(Host& host, std::uint32_t line) {
  static constexpr char prefix[] = "Reading line ";
  char text[sizeof prefix + 16];
  std::memcpy(text, prefix, sizeof prefix - 1);
  std::size_t length = sizeof prefix - 1;
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  for (int width = count; width < 5; ++width)
    text[length++] = ' ';
  while (count > 0)
    text[length++] = digits[--count];
  text[length++] = '\r';
  host.writeErr(text, length);
}

// Lines between two progress lines.
std::uint32_t progressInterval(const AssemblyOptions& options) {
  return options.verbose ? 25 : 100;
}

// The progress line after a line that did not advance a file's line count: shown whenever the
// top frame's count is a multiple of the interval.
void showProgress(Assembler& as) {
  if (as.options.quiet || as.input.empty())
    return;
  std::uint32_t line = as.input.top().line;
  if (line % progressInterval(as.options) == 0)
    writeProgress(as.host, line);
}

// The progress line after a line feed of the file frame: a countdown to the next multiple of
// the interval stands in for the division.
void countLineForProgress(Assembler& as, SourceFrame& frame) {
  if (--frame.linesToProgress != 0)
    return;
  frame.linesToProgress = progressInterval(as.options);
  if (!as.options.quiet)
    writeProgress(as.host, frame.line);
}

// A line feed of the file frame ends the line: it is counted, and progress is shown.
void countLineFeed(Assembler& as, SourceFrame& frame) {
  ++frame.line;
  ++as.run.linesRead;
  countLineForProgress(as, frame);
}

// Notes where in its line the piece just read (count bytes of text) begins, after the pieces
// before it, and where the next one begins when this one was cut: columns count characters of
// the file's line (a UTF-8 continuation byte is no character of its own).
void notePiece(SourceFrame& frame, bool continued, const char* text, int count) {
  if (continued) {
    frame.pieceColumn = frame.nextPieceColumn;
    frame.pieceLine = frame.line;
  }
  if (!frame.continuesLine)
    return;
  std::uint32_t characters = continued ? frame.pieceColumn : 0;
  for (int at = 0; at < count; ++at)
    characters += (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 ? 1 : 0;
  frame.nextPieceColumn = characters;
}

// The rest of a line that copyPlainLine left to copyFileLine, from the cursor on with count
// characters copied; false when the input ended. Kept apart from the common path, so that it
// stays short.
[[gnu::noinline]] bool readOtherFileLine(Assembler& as, SourceFrame& frame, std::size_t cursor,
                                         int count) {
  FileRead result = copyFileLine(as, frame, cursor, count);
  terminateLine(as, count);
  // Every piece of a line carries the line's number: the first piece of a long line takes it,
  // and the line feed that ends the last piece is not counted again.
  const bool continued = frame.continuesLine;
  frame.continuesLine = result == FileRead::Cut;
  notePiece(frame, continued, as.input.lineBuffer, count);
  if (result == FileRead::Line) {
    if (!continued) {
      countLineFeed(as, frame);
      return true;
    }
    ++as.run.linesRead;
    countLineForProgress(as, frame);
    return true;
  }
  // A file's last line may lack its line feed; it is still a line of that file, and the file
  // ends at the next read.
  if (count > 0 || result == FileRead::Cut) {
    showProgress(as);
    if (!continued)
      ++frame.line;
    return true;
  }
  if (!endOfFile(as))
    return false;
  showProgress(as);
  return true;
}

// Reads the next line of the top frame, a file, into lineBuffer; false when the input ended.
bool readFileLine(Assembler& as, SourceFrame& frame) {
  std::size_t cursor = frame.cursor;
  int count = 0;
  // Shortcut: the common line, copied in whole chunks up to its line feed.
  if (!as.paths.shortcuts() || frame.continuesLine || !copyPlainLine(as.input, cursor, count))
    return readOtherFileLine(as, frame, cursor, count);
  frame.cursor = cursor;
  terminateLine(as, count);
  countLineFeed(as, frame);
  return true;
}

// Joins an include-path element and a file name with one separator where it needs one.
std::string candidateName(const std::string& element, const std::string& name) {
  if (element.empty())
    return name;
  char last = element.back();
  if (last == '\\' || last == '/' || last == ':')
    return element + name;
  return element + '/' + name;
}

// The directory of a file name, with its last separator; empty when the name has none.
std::string directoryOf(const std::string& name) {
  std::size_t end = name.find_last_of("/\\:");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// An include that the path does not find may stand next to the file that holds the include line
// (for a line of a macro, the file that expanded it): a build run from another directory then
// finds it as the author wrote it. The main file is named here by the path it was found under.
std::string besideIncluder(Assembler& as, const std::string& name) {
  if (as.input.empty() || name.empty() || name[0] == '/' || name[0] == '\\')
    return {};
  int level = as.input.depth - 1;
  while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
    --level;
  const std::string& includer =
      level == 0 ? as.options.sourcePath : as.input.frames[static_cast<std::size_t>(level)].name;
  std::string directory = directoryOf(includer);
  if (directory.empty() || !findSourceFile(as, directory + name))
    return {};
  return directory + name;
}

// Every name an include was looked for under, for the error that names them.
[[gnu::cold]] void noteMissingInclude(Assembler& as, const std::string& name) {
  std::vector<std::string>& tried = as.diagnostics.includeCandidates;
  tried.clear();
  const std::string& path = as.options.includePath;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find(';', start), path.size());
    std::string candidate = candidateName(path.substr(start, end - start), name);
    start = end + 1;
    if (!candidate.empty() && std::find(tried.begin(), tried.end(), candidate) == tried.end())
      tried.push_back(candidate);
  }
  as.diagnostics.missingInclude = name;
}

// The extension of a found include file: from its last '.' (or its first character) on.
std::string includeExtension(const std::string& name) {
  std::size_t at = name.size() - 1;
  while (at > 0 && name[at] != '.')
    --at;
  return name.substr(at);
}

// The number of the source file name: the one it got when first opened, or the next one, which
// the debug file records.
std::int32_t fileNumberOf(Assembler& as, const std::string& name) {
  std::vector<std::string>& names = as.input.fileNames;
  for (std::size_t number = names.size(); number-- > 0;)
    if (names[number] == name)
      return static_cast<std::int32_t>(number);
  names.push_back(name);
  if (as.run.debugFile != nullptr)
    recordSourceFile(as, name);
  return static_cast<std::int32_t>(names.size() - 1);
}

} // namespace

bool findSourceFile(Assembler& as, const std::string& path) {
  as.input.foundFile = as.host.openRead(path);
  as.input.foundPath = as.input.foundFile != nullptr ? path : std::string();
  return as.input.foundFile != nullptr;
}

// The file that the search found at path, if it is the one it found last; the search's file is
// given up either way.
static std::unique_ptr<InputFile> takeFoundFile(InputStack& input, const std::string& path) {
  std::unique_ptr<InputFile> file = std::move(input.foundFile);
  if (file != nullptr && input.foundPath != path)
    file.reset();
  input.foundPath.clear();
  return file;
}

bool openSourceFile(Assembler& as, const std::string& name) {
  return openSourceFile(as, name, name);
}

bool openSourceFile(Assembler& as, const std::string& name, const std::string& path) {
  InputStack& input = as.input;
  if (input.depth == InputStack::maxFrames) {
    reportError(as, ErrorCode::IncludeNestingLimit);
    return false;
  }
  if (input.fileBuffer == nullptr)
    input.fileBuffer = std::make_unique<char[]>(InputStack::windowSize + 1 + windowSlack);
  std::unique_ptr<InputFile> file = takeFoundFile(input, path);
  if (file == nullptr)
    file = as.host.openRead(path);
  if (file == nullptr) {
    reportError(as, ErrorCode::FileNotFound);
    return false;
  }
  checkFileUnchanged(as, name, *file);
  if (as.options.verbose && !as.options.quiet)
    printErr(as.host, "\rReading from file \"%s\"\n", name.c_str());
  SourceFrame& frame = input.frames[static_cast<std::size_t>(input.depth++)];
  frame = SourceFrame{};
  frame.name = name;
  frame.handle = std::move(file);
  frame.fileNumber = fileNumberOf(as, name);
  frame.linesToProgress = progressInterval(as.options);
  frame.ifLevel = as.conditions.conditionLevel;
  as.input.fillWindow(frame);
  return true;
}

// The top frame is a repeat block at the end of its body, which repeatEnds has popped: the line
// is the next one of the frame below. Kept out of readSourceLine, which stays a leaf for files.
[[gnu::noinline]] static bool readAfterRepeat(Assembler& as) { return readSourceLine(as); }

bool readSourceLine(Assembler& as) {
  InputStack& input = as.input;
  if (input.empty())
    return false;
  SourceFrame& frame = input.top();
  if (!frame.isMacro()) {
    if (!readFileLine(as, frame))
      return false;
  } else if (frame.isRepeat() && repeatEnds(as)) {
    return readAfterRepeat(as);
  } else if (expandMacroLine(as)) {
    // The expansion has ended: the line is the frame's below, whose progress is shown again.
    showProgress(as);
  }
  if (as.run.listingLevel > 0)
    as.statement.listThisLine = true;
  return true;
}

std::uint32_t enclosingFileLine(const Assembler& as) {
  int level = as.input.depth - 1;
  while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
    --level;
  return level >= 0 ? as.input.frames[static_cast<std::size_t>(level)].line : 0;
}

std::int32_t enclosingFileNumber(const Assembler& as) {
  int level = as.input.depth - 1;
  while (level > 0 && as.input.frames[static_cast<std::size_t>(level)].isMacro())
    --level;
  return level >= 0 ? as.input.frames[static_cast<std::size_t>(level)].fileNumber : 0;
}

std::uint32_t mainFileLine(const Assembler& as) { return as.input.mainLine(); }

ErrorCode includeDirective(Assembler& as, std::uint16_t) {
  std::string name = as.values.pop().text;
  const std::string& path = as.options.includePath;
  std::string found;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos)
      end = path.size();
    std::string candidate = candidateName(path.substr(start, end - start), name);
    start = end + 1;
    if (!candidate.empty() && findSourceFile(as, candidate)) {
      found = candidate;
      break;
    }
  }
  if (found.empty())
    found = besideIncluder(as, name);
  if (found.empty()) {
    if (as.diagnostics.keepsPlaces)
      noteMissingInclude(as, name);
    return ErrorCode::FileNotFound;
  }
  if (as.run.pass == 1 && !as.options.depsName.empty())
    as.input.includedFiles.push_back(found);
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Include, found, nullptr);
  std::string extension = includeExtension(found);
  int reader = extension == ".bin" ? 0 : extension == ".s19" ? 1 : extension == ".hex" ? 2 : -1;
  if (reader < 0) {
    (void)openSourceFile(as, found);
    return ErrorCode::None;
  }
  // The object file is read through an opening of its own: the search's is given up, so that
  // nothing holds the file open afterwards (Windows refuses to replace an open file, and an
  // included object may be the run's own output).
  (void)takeFoundFile(as.input, found);
  if (as.options.verbose && !as.options.quiet)
    printErr(as.host, "\rReading from file \"%s\"\n", found.c_str());
  return reader == 0 ? readBinaryInclude(as, found) : readRecordInclude(as, found);
}

} // namespace zelk
