#pragma once

#include "host/host.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

/// What a macro frame repeats: nothing (a macro expansion), a body a counted number of rounds
/// (rept, irp), or a body while a condition holds (while).
enum class RepeatKind : std::uint8_t { None, Counted, While };

/// One level of the input stack: a source file, a macro expansion or a repeat block.
struct SourceFrame {
  std::string name;           ///< file name as opened, or the macro's name
  std::size_t cursor = 0;     ///< next byte: index into fileBuffer, or into the macro body
  std::string arguments;      ///< macro frames: arguments separated by 0x1F
  std::uint64_t position = 0; ///< file: offset of the window in fileBuffer; macro: invocation
  std::unique_ptr<InputFile> handle;       ///< file frames: the open file
  std::shared_ptr<const std::string> body; ///< macro frames: the body being expanded
  std::uint32_t line = 0;                  ///< newlines consumed in this frame
  std::int32_t fileNumber = 0;             ///< position in InputStack::fileNames; -1 for a macro
  std::uint16_t ifLevel = 0;               ///< conditional nesting level when the frame was pushed
  /// Macro frames: the repeat block it expands, if any (its rounds are in InputStack::rounds).
  RepeatKind repeat = RepeatKind::None;
  std::uint32_t linesToProgress = 0; ///< file frames: line feeds until the next progress line
  /// File frames: the next piece continues a line cut after its longest length, whose number
  /// the first piece already took.
  bool continuesLine = false;
  /// File frames: the characters of the file's line before the current piece, when the current
  /// piece continues line pieceLine (otherwise the piece is a whole line, or its first piece).
  std::uint32_t pieceColumn = 0;
  std::uint32_t pieceLine = 0;
  std::uint32_t nextPieceColumn = 0; ///< where the piece after a cut one begins

  bool isMacro() const { return fileNumber == -1; }
  /// Whether the frame is a repeat block (a macro frame that is no macro's expansion).
  bool isRepeat() const { return repeat != RepeatKind::None; }
};

/// The rounds of a repeat block, kept beside its frame (the frames stay small, for the reader's
/// sake).
struct RepeatRounds {
  std::uint32_t round = 0;         ///< the rounds begun so far
  std::uint32_t rounds = 0;        ///< counted blocks: the rounds in all
  std::vector<std::string> values; ///< irp: the value of each round
  std::uint32_t bodyLines = 0;     ///< the lines of one round
  /// For messages in the GNU form: the file the block was read from, and the line there of each
  /// line of its body (empty when the block was not read from a file).
  std::string sourceFile;
  std::vector<std::uint32_t> sourceLines;
};

/// The input stack, the shared file window and the current line.
struct InputStack {
  static constexpr int maxFrames = 21;
  static constexpr std::size_t windowSize = 8192;
  static constexpr int maxLineLength = 251;
  /// Marks the end of the bytes read into the window; a file that holds it ends there too.
  static constexpr char endOfFileMark = 0x1a;

  std::array<SourceFrame, maxFrames> frames;  ///< frames[0] is the main file
  std::array<RepeatRounds, maxFrames> rounds; ///< [k]: the rounds of frames[k], a repeat block
  int depth = 0;                              ///< frames in use
  std::unique_ptr<char[]> fileBuffer;         ///< the 8 KiB window and its 0x1A sentinel
  char lineBuffer[272] = {};                  ///< the current line, newline and NUL
  /// The source files by number, in the order first opened: a file opened again, in either
  /// pass, keeps its number.
  std::vector<std::string> fileNames;
  std::uint32_t macroInvocationCounter = 1; ///< number of the next macro invocation
  std::uint32_t expandedLines = 0; ///< with the extensions: lines the expansions of the pass took
  /// What identified each file opened in pass 1, sources and object files, in the order opened.
  std::vector<std::optional<FileIdentity>> passOneFiles;
  std::size_t filesOpened = 0; ///< files opened in the current pass
  /// With --deps: the files that include found in pass 1, sources and object files, in order.
  std::vector<std::string> includedFiles;
  /// The macros whose definitions pass 2 has read so far (classic layout): before its
  /// definition a macro named like a mnemonic or directive does not take its place, in pass 2
  /// as in pass 1.
  std::vector<std::string> macrosDefined;
  /// The file frame whose window fileBuffer holds, by its file number and position (-1: none),
  /// so that a file frame resumed after a macro expansion finds its window still in place.
  std::int32_t windowFile = -1;
  std::uint64_t windowPosition = 0;
  /// The file that the search for a source last found (by foundPath), left open for the open
  /// of it that follows, so that it is not opened twice.
  std::unique_ptr<InputFile> foundFile;
  std::string foundPath;
  /// The macro definitions read so far in this pass: before the first, no name is a macro's.
  std::size_t macroDefinitions = 0;

  bool empty() const { return depth == 0; }
  SourceFrame& top() { return frames[static_cast<std::size_t>(depth - 1)]; }
  const SourceFrame& top() const { return frames[static_cast<std::size_t>(depth - 1)]; }
  /// The rounds of the top frame, a repeat block.
  RepeatRounds& topRounds() { return rounds[static_cast<std::size_t>(depth - 1)]; }
  /// Line number of the main source file (the bottom frame); 0 when no file is open.
  std::uint32_t mainLine() const { return depth > 0 ? frames[0].line : 0; }

  /// Notes a file just opened: in pass 1 its identity is remembered, in pass 2 compared with
  /// that of the file opened in the same place of pass 1; false when they differ (the file was
  /// changed or replaced meanwhile). Counting starts again when the input has ended.
  bool sameAsInPassOne(int pass, const std::optional<FileIdentity>& identity);
  /// Reads the window of the file frame at its position into fileBuffer and puts the end mark
  /// after the bytes read; returns their number.
  std::size_t fillWindow(SourceFrame& frame);
  /// Re-establishes the top frame after the frame above it was removed: a file frame whose
  /// window another file's has replaced reads it again, so that its cursor points at the same
  /// byte as before.
  void resumeFrame();
};

} // namespace zelk
