#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelk {

/// A line of a source file as a message in the GNU form shows it.
struct SourcePlace {
  std::string file;         ///< the file's name as the run opened it
  std::uint32_t line = 0;   ///< its line number
  std::uint32_t column = 0; ///< 1-based; 0 when no column is known
  std::string text;         ///< the line's text, without its line feed
};

/// Where the lines of a macro's body came from: the file of the definition, and the line of
/// that file of each line stored in the body.
struct MacroSource {
  std::string file;
  std::vector<std::uint32_t> lines;
};

/// What the messages in the GNU form need beyond the input stack; kept only with that form.
struct DiagnosticState {
  bool color = false; ///< the GNU form is coloured
  /// Where each name that was undefined when an operand of pass 1 named it was named first.
  std::unordered_map<std::string, SourcePlace> firstUses;
  /// The sources of the macros defined in pass 1, by name.
  std::unordered_map<std::string, MacroSource> macroSources;
  /// The names of files as found on disk, by the name the run opened.
  std::unordered_map<std::string, std::string> foundNames;
  /// The include chain the last message showed: the next shows it only when it differs.
  std::string lastIncludeChain;
};

} // namespace zelk
