#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::lsp {

/// A part of a line, [begin, end) in bytes.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool empty() const { return begin == end; }
  bool contains(std::size_t at) const { return begin <= at && at <= end && !empty(); }
};

/// The fields of one statement as an editor shows them.
struct Fields {
  Span label;
  Span mnemonic; ///< an instruction, a directive, a macro name, or "=" after a label
  Span operand;
  Span comment;
};

/// How a line is read: the layout, and what the mnemonic field names.
struct LineRules {
  bool motorola = false;
  /// Whether the mnemonic takes its arguments up to the end of the line (a macro).
  std::function<bool(std::string_view)> takesWholeLine;
  /// Whether the mnemonic takes no operand (the classic layout's comment then follows).
  std::function<bool(std::string_view)> takesNoOperand;
};

/// Splits a line into its fields.
Fields splitFields(std::string_view line, const LineRules& rules);

/// What a piece of an operand is.
enum class PieceKind { Name, Number, String, Operator };

/// One piece of an operand.
struct Piece {
  PieceKind kind;
  Span span;
};

/// The pieces of the operand of line.
std::vector<Piece> operandPieces(std::string_view line, Span operand);

/// A macro defined in a text.
struct MacroBlock {
  std::string name;
  std::vector<std::string> parameters;
  std::size_t firstLine = 0; ///< 0-based line of the macro directive
  std::size_t lastLine = 0;  ///< of its endm (the text's last line when it has none)
};

/// The macros a text defines; names of directives compared ignoring case when foldCase is set.
std::vector<MacroBlock> macroBlocks(std::string_view text, const LineRules& rules, bool foldCase);

/// Whether a and b are the same word, ignoring case when foldCase is set.
bool sameWord(std::string_view a, std::string_view b, bool foldCase);

} // namespace zelk::lsp
