#pragma once

#include "core/error_code.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zelk {

/// A line of a source file as a message in the GNU form shows it.
struct SourcePlace {
  std::string file;            ///< the file's name as found on disk
  std::uint32_t line = 0;      ///< its line number
  std::uint32_t column = 0;    ///< 1-based; 0 when no column is known
  std::uint32_t endColumn = 0; ///< one past the last column of the subject; 0 when unknown
  std::string text;            ///< the line's text, without its line feed; empty when not shown
  /// Characters of the file's line before text: text is a later piece of a long line.
  std::uint32_t textStart = 0;
};

/// Where the lines of a macro's body came from: the file of the definition, and the line of
/// that file of each line stored in the body.
struct MacroSource {
  std::string file;
  std::vector<std::uint32_t> lines;
};

/// How grave a diagnostic is.
enum class Severity : std::uint8_t {
  Error,   ///< counted; the run fails
  Warning, ///< reported only when asked for (-W); an error with --warnings=error
  Fatal,   ///< ends the run
  Note,    ///< says more about the messages around it
};

/// A place related to a diagnostic, with what it says there.
struct DiagnosticNote {
  SourcePlace place;
  std::string text; ///< "in expansion of macro 'm'", "first defined here"
};

/// Diagnostic::chainBeforeNote of a diagnostic that shows no include chain.
inline constexpr int noIncludeChain = 1 << 30;

/// How the classic form shows a diagnostic.
enum class ClassicShape : std::uint8_t {
  Statement, ///< the line with a "<<" marker, then "file",line : text.
  Run,       ///< "ZELK : text.", a message without a source line
  Place,     ///< "file",line : text. at a place outside the current statement
  Undefined, ///< "File f, Line n : Undefined label x", written after pass 1
};

/// What the classic form needs of a diagnostic: the texts and places as the run knew them.
struct ClassicPlace {
  ClassicShape shape = ClassicShape::Run;
  std::string text;             ///< the message as the classic form words it, without its period
  std::string lineText;         ///< the current line as read, with its line feed
  std::uint32_t lineNumber = 0; ///< the line number of the top of the input stack
  int marker = -1;              ///< the offset of "<<" in lineText; -1 for none
  std::string file;             ///< the file named: the one read, or the main source
  std::uint32_t fileLine = 0;   ///< the line of that file
  std::string macro;            ///< the macro being expanded, or empty
};

/// One error, warning or fatal message of a run, made once and handed to every consumer: the
/// classic console form and the listing, the GNU form, and an installed collector.
struct Diagnostic {
  Severity severity = Severity::Error;
  ErrorCode code = ErrorCode::None; ///< the numbered error, or None
  std::string warning;              ///< the warning's name ("unused-label"), for warnings
  std::string text;                 ///< the message, naming its subject
  /// Where it stands; file empty for a message of the run as a whole. Filled in the GNU form
  /// and when a collector is installed.
  SourcePlace place;
  std::vector<SourcePlace> includedFrom; ///< the files including place's file, innermost first
  /// The related places: the macro expansions the line belongs to, a first definition.
  std::vector<DiagnosticNote> notes;
  /// The note before which the GNU form shows the include chain: the first that names the file
  /// being read; -1 before the message itself; noIncludeChain for none.
  int chainBeforeNote = -1;
  /// Advice on how to put it right, a line each, for the classic form (the GNU form's text
  /// holds it already).
  std::vector<std::string> hints;
  /// An error that a missing include file may explain (an undefined label, an unknown
  /// mnemonic); the GNU form leaves it out.
  bool cascade = false;
  ClassicPlace classic;
};

/// Receives every diagnostic of a run, after the console and the listing had it.
class DiagnosticConsumer {
public:
  virtual ~DiagnosticConsumer() = default;
  /// Takes one diagnostic.
  virtual void consume(const Diagnostic& diagnostic) = 0;
};

/// Keeps every diagnostic of a run, for a program that embeds ZELK (an editor's server, tests).
class DiagnosticCollector final : public DiagnosticConsumer {
public:
  void consume(const Diagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
  std::vector<Diagnostic> diagnostics; ///< in the order the run made them
};

/// What the warnings that are found after pass 2 remember of it.
struct WarningMemory {
  /// Zeros that rmb or ds wrote outside the bss segment: where, how many, and the statement.
  struct ReservedZeros {
    std::uint32_t start;
    std::uint32_t count;
    SourcePlace place;
  };
  std::vector<ReservedZeros> reservedZeros;
  /// The labels that statements of files defined at an address, in order, with their places.
  std::vector<std::pair<std::string, SourcePlace>> labels;
  std::unordered_set<std::string> usedNames; ///< every name an operand of pass 2 used
  bool tracksUses = false;                   ///< usedNames is kept (-Wunused-label)
};

/// What the messages need beyond the input stack: the GNU form's memory of places, and the
/// installed collector.
struct DiagnosticState {
  bool color = false;       ///< the GNU form is coloured
  bool keepsPlaces = false; ///< the GNU form or a collector: places are found and kept
  DiagnosticConsumer* collector = nullptr; ///< receives every diagnostic, when installed
  /// Where each name that was undefined when an operand of pass 1 named it was named first.
  std::unordered_map<std::string, SourcePlace> firstUses;
  /// The sources of the macros defined in pass 1, by name.
  std::unordered_map<std::string, MacroSource> macroSources;
  /// Where pass 1 first defined each label that a statement defined.
  std::unordered_map<std::string, SourcePlace> definitions;
  /// The include file that was not found, as named, and every name it was looked for under;
  /// set by the include directive for the error it returns.
  std::string missingInclude;
  std::vector<std::string> includeCandidates;
  /// An include file was not found: the errors its definitions would have prevented are
  /// cascades, which the GNU form leaves out.
  bool includeMissed = false;
  bool cascadeNoted = false;             ///< the GNU form said once that it leaves them out
  std::vector<std::string> definedNames; ///< the labels a misspelt name is compared with
  std::uint32_t suggestionsMade = 0;     ///< undefined names looked up in definedNames
  /// The names of files as found on disk, by the name the run opened.
  std::unordered_map<std::string, std::string> foundNames;
  /// The include chain the last message showed: the next shows it only when it differs.
  std::string lastIncludeChain;
  WarningMemory warnings; ///< what the warnings of the run's end need
  /// An if that opened a conditional block, where the run keeps places.
  struct OpenIf {
    SourcePlace place;
    std::vector<SourcePlace> includedFrom;
  };
  std::vector<OpenIf> openIfs; ///< the blocks open in this pass, outermost first
};

} // namespace zelk
