#include "source/macros.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "source/text_chunks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

namespace {

constexpr char argumentSeparator = 0x1f;

// The number of arguments: pieces separated by 0x1F, not counting an empty last piece.
int argumentCount(const std::string& arguments) {
  if (arguments.empty())
    return 0;
  int count = 1;
  for (char c : arguments)
    count += c == argumentSeparator;
  return arguments.back() == argumentSeparator ? count - 1 : count;
}

// The text of argument number (1 to 9), empty when there are fewer.
std::string_view argumentText(const std::string& arguments, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) {
    start = arguments.find(argumentSeparator, start);
    if (start == std::string::npos)
      return {};
    ++start;
  }
  std::size_t end = arguments.find(argumentSeparator, start);
  return std::string_view(arguments).substr(start, end == std::string::npos ? end : end - start);
}

} // namespace

bool withinExpansionLimit(Assembler& as, std::uint64_t rounds, std::uint32_t bodyLines) {
  InputStack& input = as.input;
  // Once the limit is passed, nothing more expands in the pass, and the error is said once.
  if (input.expandedLines > maxExpandedLines)
    return false;
  const std::uint64_t total = input.expandedLines + rounds * bodyLines;
  if (total > maxExpandedLines) {
    reportErrorText(as, "Expansions deliver more than 262144 lines");
    input.expandedLines = maxExpandedLines + 1;
    return false;
  }
  input.expandedLines = static_cast<std::uint32_t>(total);
  return true;
}

namespace {

void pushMacroFrame(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body,
                    std::string arguments) {
  InputStack& input = as.input;
  // With the extensions the lines of a macro count against the same limit as the rounds of
  // repeat blocks, which may invoke it many times.
  if (as.run.extensions &&
      !withinExpansionLimit(
          as, 1, static_cast<std::uint32_t>(std::count(body->begin(), body->end(), '\n') + 1)))
    return;
  if (input.depth == InputStack::maxFrames) {
    reportError(as, ErrorCode::IncludeNestingLimit);
    return;
  }
  SourceFrame& frame = input.frames[static_cast<std::size_t>(input.depth++)];
  frame = SourceFrame{};
  frame.name = name;
  frame.position = input.macroInvocationCounter++;
  frame.fileNumber = -1;
  frame.ifLevel = as.conditions.conditionLevel;
  frame.body = std::move(body);
  frame.arguments = std::move(arguments);
}

// Pushes the frame of an invocation whose arguments are read.
void startExpansion(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body,
                    std::string arguments) {
  pushMacroFrame(as, name, std::move(body), std::move(arguments));
  // The lexer's next call reads the first line of the expansion.
  as.lexer.dropRestOfLine();
}

} // namespace

// Pops the top frame, a macro expansion or a repeat block, and goes on with the one below.
[[gnu::noinline]] static void popMacroFrame(Assembler& as) {
  InputStack& input = as.input;
  // if blocks the expansion opened and left open end with it, and so do the blocks counted
  // inside them while they were skipped (a macro is only invoked while assembling).
  if (as.conditions.conditionLevel > input.top().ifLevel) {
    as.conditions.conditionLevel = input.top().ifLevel;
    as.conditions.skipDepth = 0;
  }
  input.top() = SourceFrame{};
  input.topRounds() = RepeatRounds{};
  --input.depth;
  if (!input.empty())
    input.resumeFrame();
}

ErrorCode endMacroExpansion(Assembler& as, std::uint16_t) {
  InputStack& input = as.input;
  if (input.empty() || !input.top().isMacro())
    return ErrorCode::OutsideMacro;
  // exitm in a repeat block leaves the blocks around it up to the expansion they stand in,
  // and that expansion; outside every expansion, the repeat blocks around it.
  while (input.top().isRepeat() && input.depth > 1 &&
         input.frames[static_cast<std::size_t>(input.depth - 2)].isMacro())
    popMacroFrame(as);
  popMacroFrame(as);
  return ErrorCode::None;
}

// Starts the next round of the repeat frame: its body from the start, with the round's value
// as the argument of an irp and an invocation number of its own.
static void startRound(InputStack& input) {
  SourceFrame& frame = input.top();
  RepeatRounds& rounds = input.topRounds();
  frame.cursor = 0;
  frame.line = 0;
  frame.position = input.macroInvocationCounter++;
  if (rounds.round < rounds.values.size())
    frame.arguments = rounds.values[rounds.round];
  ++rounds.round;
}

void pushRepeatFrame(Assembler& as, const RepeatBlock& block) {
  InputStack& input = as.input;
  if (input.depth == InputStack::maxFrames) {
    reportError(as, ErrorCode::IncludeNestingLimit);
    return;
  }
  SourceFrame& frame = input.frames[static_cast<std::size_t>(input.depth++)];
  frame = SourceFrame{};
  frame.name = block.name;
  frame.fileNumber = -1;
  frame.ifLevel = as.conditions.conditionLevel;
  frame.body = block.body;
  frame.repeat = block.kind;
  input.topRounds() = {
      0, block.rounds, block.values, block.bodyLines, block.sourceFile, block.sourceLines};
  startRound(input);
  // The lexer's next call reads the first line of the block.
  as.lexer.dropRestOfLine();
}

bool repeatEnds(Assembler& as) {
  SourceFrame& frame = as.input.top();
  if (frame.cursor < frame.body->size())
    return false;
  const RepeatRounds& rounds = as.input.topRounds();
  if (frame.repeat == RepeatKind::Counted && rounds.round < rounds.rounds) {
    startRound(as.input);
    return false;
  }
  popMacroFrame(as);
  return true;
}

void repeatAgain(Assembler& as) { startRound(as.input); }

std::string_view macroKey(const Assembler& as, std::string_view name, char* buffer) {
  if (!as.options.dialect.hasClassicMacros)
    return name;
  for (std::size_t i = 0; i < name.size(); ++i)
    buffer[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
  return {buffer, name.size()};
}

bool definedInPass(const Assembler& as, std::string_view key) {
  const std::vector<std::string>& defined = as.input.macrosDefined;
  return std::find(defined.begin(), defined.end(), key) != defined.end();
}

// In the classic layout the arguments end at blanks outside quotes and parentheses that follow
// an argument rather than a comma: a comment follows them.
static bool argumentsEnd(const Assembler& as, const char* scan, const char* first) {
  if (!as.options.dialect.hasCommentField)
    return false;
  const char* before = scan;
  while (before > first && (before[-1] == ' ' || before[-1] == '\t'))
    --before;
  return before > first && before[-1] != ',';
}

// In the classic layout 'c is a character constant, not the start of a quoted span: copies it
// (its closing quote optional) into arguments and returns its last character; otherwise
// returns nullptr.
static const char* copyQuoteConstant(const Assembler& as, const char* scan,
                                     std::string& arguments) {
  if (!as.options.dialect.hasQuoteConstants || scan[1] == '\n' || scan[1] == '\0')
    return nullptr;
  arguments.append(scan, 2);
  ++scan;
  if (scan[1] == '\'')
    arguments += *++scan;
  return scan;
}

// A ';' in a macro call's arguments is part of the last one, so that a comment there becomes
// text of the expansion.
[[gnu::cold]] static void warnJoinedComment(Assembler& as, const std::string& name,
                                            const char* semicolon, const char* end) {
  const char* line = as.input.lineBuffer;
  while (end > semicolon && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
    --end;
  reportWarning(as, Warning::MacroComment,
                formatText("'%.*s' joins the last argument of macro '%s': a macro call has no "
                           "comment field",
                           static_cast<int>(end - semicolon), semicolon, name.c_str()),
                static_cast<std::uint32_t>(semicolon - line) + 1,
                static_cast<std::uint32_t>(end - line) + 1);
}

void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body) {
  const char* scan = as.lexer.scanPos;
  while (*scan == ' ' || *scan == '\t')
    ++scan;
  const char* const first = scan;
  std::string arguments;
  char quote = 0;
  int depth = 0;
  const char* semicolon = nullptr;
  for (; *scan != '\0' && *scan != '\n'; ++scan) {
    char c = *scan;
    if (quote != 0) {
      quote = c == quote ? 0 : quote;
      arguments += c;
      continue;
    }
    switch (c) {
    case ';':
      semicolon = semicolon != nullptr ? semicolon : scan;
      break;
    case ' ':
    case '\t':
      if (depth == 0 && argumentsEnd(as, scan, first))
        return startExpansion(as, name, std::move(body), std::move(arguments));
      break;
    case '\'':
      if (const char* last = copyQuoteConstant(as, scan, arguments)) {
        scan = last;
        continue;
      }
      quote = c;
      break;
    case '"':
      quote = c;
      break;
    case '(':
      ++depth;
      break;
    case ')':
      depth = depth > 0 ? depth - 1 : 0;
      break;
    case ',':
      if (depth == 0)
        c = argumentSeparator;
      break;
    default:
      break;
    }
    arguments += c;
  }
  if (semicolon != nullptr)
    warnJoinedComment(as, name, semicolon, scan);
  startExpansion(as, name, std::move(body), std::move(arguments));
}

// The invocation number as "%04u" writes it, into text; returns the number of digits.
static int invocationDigits(std::uint32_t number, char* text) {
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count < 4)
    reversed[count++] = '0';
  for (int i = 0; i < count; ++i)
    text[i] = reversed[count - 1 - i];
  return count;
}

// The cursor and the line length are kept in locals while characters are stored, since a store
// of a character may alias any field the compiler would otherwise have to read back.
bool expandMacroLine(Assembler& as) {
  SourceFrame& frame = as.input.top();
  const char* const body = frame.body->data();
  const std::size_t size = frame.body->size();
  char* const line = as.input.lineBuffer;
  std::size_t cursor = frame.cursor;
  int length = 0;
  auto cut = [&] {
    line[length] = '\n';
    line[length + 1] = '\0';
    frame.cursor = cursor;
    return false;
  };
  // Shortcut: runs of plain text copied a chunk at a time while the body and the line have
  // room for a whole one; the loop goes on at the first other byte.
  const bool chunks = as.paths.shortcuts();
  for (;;) {
    while (chunks && cursor + chunkSize <= size &&
           length + static_cast<int>(chunkSize) <= InputStack::maxLineLength) {
      Chunk chunk;
      std::memcpy(&chunk, body + cursor, sizeof chunk);
      std::memcpy(line + length, &chunk, sizeof chunk);
      const int text = leadingBodyText(chunk);
      cursor += static_cast<std::size_t>(text);
      length += text;
      if (text != static_cast<int>(chunkSize))
        break;
    }
    if (length >= InputStack::maxLineLength)
      return cut();
    if (cursor >= size) {
      line[length] = '\n';
      line[length + 1] = '\0';
      popMacroFrame(as);
      return true;
    }
    const char c = body[cursor];
    if (c != '\\') {
      ++cursor;
      if (c == '\n') {
        ++frame.line;
        return cut();
      }
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        continue;
      line[length++] = c;
      if (length >= InputStack::maxLineLength)
        return cut();
      continue;
    }
    const char next = cursor + 1 < size ? body[cursor + 1] : '\0';
    if (next >= '1' && next <= '9') {
      std::string_view argument = argumentText(frame.arguments, next - '0');
      std::size_t taken = 0;
      while (taken < argument.size() && length < InputStack::maxLineLength)
        line[length++] = argument[taken++];
      if (taken < argument.size()) {
        // The line is full inside the argument: the next line goes on at the digit.
        ++cursor;
        return cut();
      }
      cursor += 2;
    } else if (next == '0') {
      line[length++] = static_cast<char>('0' + argumentCount(frame.arguments));
      cursor += 2;
    } else if (next == '?') {
      char number[16];
      const int digits = invocationDigits(static_cast<std::uint32_t>(frame.position), number);
      if (InputStack::maxLineLength - length < digits + 1) {
        ++cursor;
        return cut();
      }
      std::memcpy(line + length, number, static_cast<std::size_t>(digits));
      length += digits;
      cursor += 2;
    } else {
      // Any other backslash is text.
      ++cursor;
      line[length++] = c;
    }
    if (length >= InputStack::maxLineLength)
      return cut();
  }
}

} // namespace zelk
