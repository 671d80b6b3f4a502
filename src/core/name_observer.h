#pragma once

#include <cstdint>
#include <string_view>

namespace zelk {

class SymbolTable;

/// What a name does at the place where a run meets it.
enum class NameRole : std::uint8_t {
  Label,     ///< defined at the location counter (a statement's label, an org label)
  Constant,  ///< defined by equ or "="
  Variable,  ///< defined by set
  Macro,     ///< a macro's definition
  Structure, ///< a structure's name, where its definition begins
  Field,     ///< a member of a structure
  Use,       ///< named in an operand
  MacroUse,  ///< a macro invoked
  Include,   ///< a source file included (the name is the file as found)
};

/// One place where pass 1 met a name. The place is the line of the file the statement stands
/// in; for a line of a macro expansion, the line of the macro's definition it came from (when
/// the run keeps the macros' sources) or else the line that invoked the macro. The texts live
/// only during the call.
struct NameNote {
  NameRole role;
  std::string_view name;    ///< as the symbol table knows it (a local label with its scope)
  std::string_view written; ///< as the source writes it, when known; else name
  std::string_view file;    ///< the file as found, as diagnostics name it
  std::uint32_t line;       ///< 1-based
  std::uint32_t column;     ///< 1-based, in characters of the file's line; 0 when not known
  bool fromMacro;           ///< the statement came from a macro expansion
};

/// Told where names are defined and used, for tools that show a program's names (the language
/// server). A run has none unless one is given; then pass 1 tells it every name it meets and, at
/// the end of the run, the symbol table.
class NameObserver {
public:
  virtual ~NameObserver() = default;
  /// A name met in pass 1.
  virtual void noteName(const NameNote& note) = 0;
  /// The run has ended (with or without errors); symbols holds what it defined.
  virtual void runEnded(const SymbolTable& symbols) = 0;
};

} // namespace zelk
