/*
 * Cuts assembler source lines into byte ranges in left-to-right scans, without changing or copying
 * the line. splitFields separates label, mnemonic, operand and comment, and operandPieces then
 * cuts an operand span into names, numbers, strings and operators. macroBlocks runs both over the
 * lines of a whole text to collect macro definitions. Nothing is kept between calls, and a span
 * has meaning only together with the line it was taken from.
 */
#include "lsp/source_lines.h"

#include "lsp/text.h"

#include <cctype>

namespace zelk::lsp {

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

static std::size_t skipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && isBlank(line[at]))
    ++at;
  return at;
}

static std::size_t skipName(std::string_view line, std::size_t at) {
  while (at < line.size() && isNameCharacter(line[at]))
    ++at;
  return at;
}

// The end of a string that opens at at (the quote), or the line's end.
static std::size_t stringEnd(std::string_view line, std::size_t at) {
  const char quote = line[at];
  std::size_t end = line.find(quote, at + 1);
  // An unclosed string takes the rest of the line. Either way the result lies beyond at, so the
  // loops that jump over strings always move on.
  return end == std::string_view::npos ? line.size() : end + 1;
}

Fields splitFields(std::string_view line, const LineRules& rules) {
  Fields fields;
  if (line.empty())
    return fields;
  // Only in the first column does '*' make the line a comment; after blanks it is read as a
  // mnemonic.
  if (line[0] == '*' || line[0] == ';') {
    fields.comment = {0, line.size()};
    return fields;
  }
  std::size_t at = 0;
  // A label must start in the first column, so an indented name is the mnemonic. The colon is
  // stepped over but stays out of the span: "loop: rts" gives the label {0, 4}.
  if (isNameStart(line[0])) {
    at = skipName(line, 0);
    fields.label = {0, at};
    if (at < line.size() && line[at] == ':')
      ++at;
  }
  at = skipBlanks(line, at);
  if (at >= line.size())
    return fields;
  if (line[at] == ';') {
    fields.comment = {at, line.size()};
    return fields;
  }
  // '=' needs no blanks around it: "x=5" gives the label {0, 1}, the mnemonic {1, 2} and the
  // operand {2, 3}.
  std::size_t end = line[at] == '=' ? at + 1 : skipName(line, at);
  // A character that no name can hold becomes a mnemonic of one byte, so the field is never empty
  // here.
  if (end == at)
    end = at + 1;
  fields.mnemonic = {at, end};
  std::string_view mnemonic = line.substr(at, end - at);
  at = skipBlanks(line, end);
  if (at >= line.size())
    return fields;
  // This comes before the search for a comment, so a ';' among such arguments stays in the
  // operand. The function is tested first because calling an empty std::function throws.
  if (rules.takesWholeLine && rules.takesWholeLine(mnemonic)) {
    fields.operand = {at, line.size()};
    return fields;
  }
  if (rules.motorola && rules.takesNoOperand && rules.takesNoOperand(mnemonic)) {
    fields.comment = {at, line.size()};
    return fields;
  }
  std::size_t operandEnd = at;
  while (operandEnd < line.size()) {
    char c = line[operandEnd];
    if (c == ';' || (rules.motorola && isBlank(c)))
      break;
    // Strings are jumped over whole, so a ';' or a blank between quotes does not end the operand.
    operandEnd = c == '"' || c == '\'' ? stringEnd(line, operandEnd) : operandEnd + 1;
  }
  std::size_t trimmed = operandEnd;
  while (trimmed > at && isBlank(line[trimmed - 1]))
    --trimmed;
  // When the comment follows at once the operand is empty: " nop ; x" gives the operand {5, 5} and
  // the comment {5, 8}.
  fields.operand = {at, trimmed};
  std::size_t comment = skipBlanks(line, operandEnd);
  if (comment < line.size())
    fields.comment = {comment, line.size()};
  return fields;
}

// The end of a number that starts at at: digits of any radix and the letters of prefixes.
static std::size_t numberEnd(std::string_view line, std::size_t at) {
  // The first character is taken unchecked because it may be a prefix such as '$' or '%'.
  std::size_t end = at + 1;
  while (end < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '#'))
    ++end;
  return end;
}

std::vector<Piece> operandPieces(std::string_view line, Span operand) {
  std::vector<Piece> pieces;
  std::size_t at = operand.begin;
  const std::size_t end = std::min(operand.end, line.size());
  bool afterValue = false; // % after a value is the remainder operator
  while (at < end) {
    char c = line[at];
    if (isBlank(c) || c == ',' || c == '(' || c == ')' || c == '#') {
      afterValue = c == ')';
      ++at;
      continue;
    }
    if (c == '"' || c == '\'') {
      // stringEnd searches the whole line, so its result is cut back to keep the piece inside the
      // operand.
      std::size_t close = std::min(stringEnd(line, at), end);
      pieces.push_back({PieceKind::String, {at, close}});
      at = close;
      afterValue = true;
      continue;
    }
    if (isNameStart(c)) {
      std::size_t close = skipName(line, at);
      pieces.push_back({PieceKind::Name, {at, close}});
      at = close;
      afterValue = true;
      continue;
    }
    // "%101" at the start of an operand is one number, while "n%10" gives a name, an operator and
    // the number 10.
    const bool prefixed = (c == '$' || c == '@' || (c == '%' && !afterValue)) && at + 1 < end &&
                          std::isalnum(static_cast<unsigned char>(line[at + 1]));
    if (std::isdigit(static_cast<unsigned char>(c)) || prefixed) {
      std::size_t close = std::min(numberEnd(line, at), end);
      pieces.push_back({PieceKind::Number, {at, close}});
      at = close;
      afterValue = true;
      continue;
    }
    pieces.push_back({PieceKind::Operator, {at, at + 1}});
    afterValue = c == '$' || c == '*';
    ++at;
  }
  return pieces;
}

bool sameWord(std::string_view a, std::string_view b, bool foldCase) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7f
    // can be, hence the unsigned copies.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y && !(foldCase && std::tolower(x) == std::tolower(y)))
      return false;
  }
  return true;
}

std::vector<MacroBlock> macroBlocks(std::string_view text, const LineRules& rules, bool foldCase) {
  std::vector<MacroBlock> blocks;
  LineIndex lines(text);
  bool open = false;
  for (std::size_t number = 0; number < lines.lineCount(); ++number) {
    std::string_view line = lines.line(text, number);
    Fields fields = splitFields(line, rules);
    std::string_view mnemonic =
        line.substr(fields.mnemonic.begin, fields.mnemonic.end - fields.mnemonic.begin);
    // Inside a body just the endm matters: a macro directive there opens no block of its own.
    if (open) {
      if (sameWord(mnemonic, "endm", foldCase)) {
        blocks.back().lastLine = number;
        open = false;
      }
      continue;
    }
    if (!sameWord(mnemonic, "macro", foldCase) || fields.label.empty())
      continue;
    MacroBlock block;
    // splitFields starts every label at column 0, so its end is also the length of the name.
    block.name = std::string(line.substr(0, fields.label.end));
    block.firstLine = number;
    // This stands unless an endm is found later. A LineIndex has at least one line, so the
    // subtraction cannot wrap.
    block.lastLine = lines.lineCount() - 1;
    for (const Piece& piece : operandPieces(line, fields.operand))
      if (piece.kind == PieceKind::Name)
        block.parameters.emplace_back(
            line.substr(piece.span.begin, piece.span.end - piece.span.begin));
    blocks.push_back(std::move(block));
    open = true;
  }
  return blocks;
}

} // namespace zelk::lsp
