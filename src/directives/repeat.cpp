#include "directives/repeat.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "frontend/lexer.h"
#include "frontend/lexical_rules.h"
#include "listing/listing.h"
#include "source/macros.h"
#include "source/reader.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

namespace {

constexpr std::size_t maxBodyBytes = 16384;
/// The rounds one while block may take: a condition that still holds then never will.
constexpr std::uint32_t maxWhileRounds = 65536;

enum class Closing { None, Endr, Endw };

// The block a line opens or closes, read from its mnemonic field.
struct LineRole {
  bool opens = false;
  Closing closes = Closing::None;
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The identifier that starts at pos (a name character), whole.
std::string_view wordAt(const char* pos) {
  const char* end = pos;
  while (isNameChar(*end))
    ++end;
  return {pos, static_cast<std::size_t>(end - pos)};
}

LineRole roleOf(const Assembler& as, const char* line) {
  const char* pos = line;
  // A label in column 1 (and its colon) stands before the mnemonic.
  if (classOf(*pos) == CharClass::Name) {
    pos += wordAt(pos).size();
    if (*pos == ':')
      ++pos;
  }
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  if (!isLetter(*pos))
    return {};
  const std::string word(wordAt(pos));
  const NameComparison compare = as.options.opcodeCompare;
  for (const char* name : {"rept", "irp", "while"})
    if (namesMatch(compare, word.c_str(), name))
      return {true, Closing::None};
  if (namesMatch(compare, word.c_str(), "endr"))
    return {false, Closing::Endr};
  if (namesMatch(compare, word.c_str(), "endw"))
    return {false, Closing::Endw};
  return {};
}

// Stores line in body, every word equal to parameter (when there is one) as \1.
void storeLine(const Assembler& as, const char* line, const std::string& parameter,
               std::string& body) {
  if (parameter.empty()) {
    body += line;
    return;
  }
  for (const char* pos = line; *pos != '\0';) {
    if (*pos == '"') {
      // Words inside a string are text.
      const char* close = std::strchr(pos + 1, '"');
      const char* end = close != nullptr ? close + 1 : pos + std::strcspn(pos, "\n");
      body.append(pos, static_cast<std::size_t>(end - pos));
      pos = end;
      continue;
    }
    if (!isLetter(*pos)) {
      body += *pos++;
      continue;
    }
    const std::string word(wordAt(pos));
    pos += word.size();
    if (namesMatch(as.options.opcodeCompare, word.c_str(), parameter.c_str()))
      body += "\\1";
    else
      body += word;
  }
}

// What reading a block's body found.
struct Body {
  std::string text;
  std::uint32_t lines = 0;
  std::string sourceFile;                 ///< for the GNU form: the file it was read from
  std::vector<std::uint32_t> sourceLines; ///< and the line there of each of its lines
  bool tooLong = false;
  bool ended = false; ///< its closing line was found
  Closing closing = Closing::None;
};

// Reads the lines of a block up to its closing line (blocks nested in it included), listing
// each; nothing beyond maxBodyBytes is kept. The block must close in the file or expansion it
// began in.
Body readBody(Assembler& as, const std::string& parameter) {
  Body body;
  const int depth = as.input.depth;
  // A body read from a file has a line there for each of its lines; one that an expansion
  // delivers has none.
  const bool placed = as.diagnostics.keepsPlaces && !as.input.top().isMacro();
  if (placed)
    body.sourceFile = openedName(as, depth - 1);
  int nesting = 0;
  listStatementLine(as);
  // The label of the opening line names the block's address; the lines of the body show none.
  const std::string label(as.statement.label.view());
  as.statement.label.clear();
  while (readSourceLine(as)) {
    const char* line = as.input.lineBuffer;
    const LineRole role = roleOf(as, line);
    if (role.closes != Closing::None && nesting == 0) {
      body.ended = as.input.depth == depth;
      body.closing = role.closes;
      break;
    }
    nesting += role.opens ? 1 : role.closes != Closing::None ? -1 : 0;
    if (body.text.size() + std::strlen(line) + 8 > maxBodyBytes)
      body.tooLong = true;
    if (!body.tooLong) {
      storeLine(as, line, parameter, body.text);
      ++body.lines;
      if (placed)
        body.sourceLines.push_back(as.input.top().line);
    }
    listStatementLine(as);
    if (as.input.depth != depth)
      break;
  }
  listStatementLine(as);
  as.statement.label = label;
  // The rest of the closing line is a comment; the next statement starts on the next line.
  as.lexer.dropRestOfLine();
  return body;
}

// Checks what readBody found against the closing the block needs; false after an error.
bool bodyFits(Assembler& as, const Body& body, Closing closing) {
  if (!body.ended) {
    reportErrorText(as, closing == Closing::Endr ? "Missing endr" : "Missing endw");
    return false;
  }
  if (body.closing != closing) {
    reportErrorText(as, closing == Closing::Endr ? "Endw closes a rept or irp block"
                                                 : "Endr closes a while block");
    return false;
  }
  if (body.tooLong) {
    reportErrorText(as, "Repeat block longer than 16384 bytes");
    return false;
  }
  return true;
}

// Expands a counted block of rounds rounds, values the arguments of its rounds.
ErrorCode expandCounted(Assembler& as, const char* name, Body body, std::uint32_t rounds,
                        std::vector<std::string> values) {
  if (!bodyFits(as, body, Closing::Endr) || rounds == 0 || body.text.empty())
    return ErrorCode::None;
  if (!withinExpansionLimit(as, rounds, body.lines))
    return ErrorCode::None;
  RepeatBlock block;
  block.name = name;
  block.body = std::make_shared<const std::string>(std::move(body.text));
  block.rounds = rounds;
  block.values = std::move(values);
  block.bodyLines = body.lines;
  block.sourceFile = std::move(body.sourceFile);
  block.sourceLines = std::move(body.sourceLines);
  pushRepeatFrame(as, block);
  return ErrorCode::None;
}

// Drops the blanks around text.
void trimBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Splits the values of irp as a macro's arguments are split, at commas outside quotes and
// parentheses, up to the line end or a comment (in the classic layout also blanks after a
// value); the blanks around each value go.
std::vector<std::string> irpValues(const Assembler& as, const char* pos) {
  std::vector<std::string> values(1);
  char quote = 0;
  int depth = 0;
  const bool commentField = as.options.dialect.hasCommentField;
  for (; *pos != '\0' && *pos != '\n' && (*pos != ';' || quote != 0); ++pos) {
    const char c = *pos;
    if (commentField && quote == 0 && depth == 0 && (c == ' ' || c == '\t') &&
        !values.back().empty())
      break;
    if (quote != 0)
      quote = c == quote ? 0 : quote;
    else if (c == '\'' || c == '"')
      quote = c;
    else if (c == '(')
      ++depth;
    else if (c == ')')
      depth = depth > 0 ? depth - 1 : 0;
    else if (c == ',' && depth == 0) {
      values.emplace_back();
      continue;
    }
    values.back() += c;
  }
  for (std::string& value : values)
    trimBlanks(value);
  // As with a macro's arguments, an empty last value after a comma is no value.
  if (values.back().empty())
    values.pop_back();
  return values;
}

} // namespace

ErrorCode reptDirective(Assembler& as, std::uint16_t) {
  const Value count = as.values.pop();
  as.values.clear();
  ErrorCode error = ErrorCode::None;
  // The rounds decide the addresses of what follows, so their number must be known in pass 1.
  if (count.kind == ValueKind::Unresolved)
    error = ErrorCode::UndefinedLabel;
  else if (count.number < 0 || count.number > 65535)
    error = ErrorCode::ValueOutOfRange;
  // The error is reported at the rept line; the body is read all the same, and not expanded.
  if (error != ErrorCode::None)
    reportError(as, error);
  Body body = readBody(as, {});
  const auto rounds = error == ErrorCode::None ? static_cast<std::uint32_t>(count.number) : 0u;
  return expandCounted(as, "rept", std::move(body), rounds, {});
}

ErrorCode irpDirective(Assembler& as, std::uint16_t) {
  std::string parameter;
  std::vector<std::string> values;
  const bool named = nextToken(as, true) == Token::Identifier;
  if (named) {
    parameter.assign(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength));
    const char* pos = as.lexer.scanPos;
    while (*pos == ' ' || *pos == '\t')
      ++pos;
    if (*pos == ',')
      values = irpValues(as, pos + 1);
    else if (*pos != '\n' && *pos != '\0' && *pos != ';')
      parameter.clear();
  }
  if (parameter.empty())
    reportError(as, ErrorCode::SyntaxError);
  Body body = readBody(as, parameter);
  if (parameter.empty())
    return ErrorCode::None;
  const auto rounds = static_cast<std::uint32_t>(values.size());
  return expandCounted(as, "irp", std::move(body), rounds, std::move(values));
}

ErrorCode whileDirective(Assembler& as, std::uint16_t) {
  const Value condition = as.values.pop();
  as.values.clear();
  // In skipped text the line only counts as a line: its body is skipped with it.
  if (!as.conditions.isAssembling())
    return ErrorCode::None;
  const bool holds = condition.kind == ValueKind::Number && condition.number != 0;
  // The test line of a round that ended: another round, or the block ends.
  if (!as.input.empty() && as.input.top().repeat == RepeatKind::While &&
      as.input.top().cursor >= as.input.top().body->size()) {
    if (!holds)
      return ErrorCode::None;
    const RepeatRounds& rounds = as.input.topRounds();
    if (rounds.round == maxWhileRounds) {
      reportErrorText(as, "While block still true after 65536 rounds");
      return ErrorCode::None;
    }
    if (withinExpansionLimit(as, 1, rounds.bodyLines))
      repeatAgain(as);
    return ErrorCode::None;
  }
  const std::string test = as.input.lineBuffer;
  const std::uint32_t testLine = as.input.top().line;
  Body body = readBody(as, {});
  if (!bodyFits(as, body, Closing::Endw) || !holds)
    return ErrorCode::None;
  // Rounds of nothing change nothing: the condition would hold for ever.
  if (body.text.empty()) {
    reportErrorText(as, "While block still true after 65536 rounds");
    return ErrorCode::None;
  }
  if (!withinExpansionLimit(as, 1, body.lines))
    return ErrorCode::None;
  RepeatBlock block;
  block.name = "while";
  block.kind = RepeatKind::While;
  block.bodyLines = body.lines;
  block.body = std::make_shared<const std::string>(body.text + test);
  if (!body.sourceFile.empty()) {
    block.sourceFile = std::move(body.sourceFile);
    block.sourceLines = std::move(body.sourceLines);
    block.sourceLines.push_back(testLine);
  }
  pushRepeatFrame(as, block);
  return ErrorCode::None;
}

ErrorCode endRepeatDirective(Assembler& as, std::uint16_t argument) {
  reportErrorText(as, argument == 0 ? "Endr without rept or irp" : "Endw without while");
  return ErrorCode::None;
}

} // namespace zelk
