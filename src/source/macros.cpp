#include "source/macros.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/lexer.h"
#include "listing/listing.h"
#include "source/reader.h"

#include <array>
#include <cstring>
#include <vector>

namespace zelk {

namespace {

constexpr std::size_t maxBodyBytes = 5000; // the terminating NUL included
constexpr std::size_t lineReserve = 256;   // free room a body needs before each line
constexpr int maxParameters = 9;
constexpr int maxLocalNames = 20;
constexpr char argumentSeparator = 0x1f;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads "name, name, ..." up to the end of the line into names; a final comma is tolerated.
// More than limit names is error 10, anything else out of place error 1.
ErrorCode readNameList(Assembler& as, std::vector<std::string>& names, int limit) {
  bool expectName = true;
  for (;;) {
    Token token = nextToken(as, true);
    if (token == Token::Newline || token == Token::Newline2 || token == Token::EndOfInput)
      return ErrorCode::None;
    if (expectName && token == Token::Identifier) {
      if (static_cast<int>(names.size()) == limit)
        return ErrorCode::NoMemory;
      names.emplace_back(as.lexer.tokenText);
      expectName = false;
    } else if (!expectName && token == Token::Comma) {
      expectName = true;
    } else {
      return ErrorCode::SyntaxError;
    }
  }
}

int findName(const Assembler& as, const std::vector<std::string>& names, const char* word) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (compareNames(as.options.opcodeCompare, names[i].c_str(), word) == 0)
      return static_cast<int>(i);
  return -1;
}

// The body being recorded, its parameter and local names.
struct Definition {
  std::string body;
  std::vector<std::string> parameters;
  std::vector<std::string> locals;
};

enum class LineResult { Stored, Local, Endm, Error };

// Scans one source line into the body: parameters become \1..\9, local names get \?.
LineResult recordLine(Assembler& as, Definition& definition, ErrorCode& error) {
  const char* line = as.input.lineBuffer;
  std::size_t lineStart = definition.body.size();
  bool firstWord = true;
  std::size_t at = 0;
  while (line[at] != '\0') {
    char c = line[at];
    if (c == '"') {
      const char* close = std::strchr(line + at + 1, '"');
      std::size_t end = close != nullptr
                            ? static_cast<std::size_t>(close - line) + 1
                            : std::strlen(line) - (line[std::strlen(line) - 1] == '\n');
      definition.body.append(line + at, end - at);
      at = end;
      continue;
    }
    if (!isLetter(c)) {
      definition.body += c;
      ++at;
      continue;
    }
    as.lexer.scanPos = line + at;
    Token token = nextToken(as, true);
    std::size_t end = static_cast<std::size_t>(as.lexer.scanPos - line);
    if (token != Token::Identifier) {
      // A keyword of the lexer keeps only its first character; scanning goes on after it.
      definition.body += c;
      ++at;
      continue;
    }
    const char* word = as.lexer.tokenText;
    if (firstWord && compareNames(as.options.opcodeCompare, word, "endm") == 0)
      return LineResult::Endm;
    if (firstWord && compareNames(as.options.opcodeCompare, word, "local") == 0) {
      definition.body.resize(lineStart);
      error = readNameList(as, definition.locals, maxLocalNames);
      return error == ErrorCode::None ? LineResult::Local : LineResult::Error;
    }
    firstWord = false;
    at = end;
    if (int parameter = findName(as, definition.parameters, word); parameter >= 0) {
      definition.body += '\\';
      definition.body += static_cast<char>('1' + parameter);
      continue;
    }
    definition.body.append(word);
    if (findName(as, definition.locals, word) < 0)
      continue;
    // The expansion is four digits longer: up to four of the spaces after the name go, one stays.
    definition.body += "\\?";
    std::size_t spaces = 0;
    while (line[at + spaces] == ' ')
      ++spaces;
    if (spaces > 1)
      at += std::min<std::size_t>(4, spaces - 1);
  }
  return LineResult::Stored;
}

// Reads body lines up to endm, the end of the input, or the end of the file it began in.
ErrorCode recordBody(Assembler& as, Definition& definition, int depth) {
  for (;;) {
    if (!readSourceLine(as))
      return ErrorCode::None;
    if (maxBodyBytes - definition.body.size() < lineReserve)
      return ErrorCode::NoMemory;
    ErrorCode error = ErrorCode::None;
    LineResult result = recordLine(as, definition, error);
    if (result == LineResult::Error)
      return error;
    if (result == LineResult::Endm)
      return ErrorCode::None;
    if (definition.body.size() >= maxBodyBytes)
      return ErrorCode::NoMemory;
    listStatementLine(as);
    if (as.input.depth != depth)
      return ErrorCode::None;
  }
}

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

void pushMacroFrame(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body,
                    std::string arguments) {
  InputStack& input = as.input;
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

} // namespace

ErrorCode macroDirective(Assembler& as, std::uint16_t) {
  std::string name = as.statement.label;
  as.statement.label.clear();
  Definition definition;
  if (ErrorCode error = readNameList(as, definition.parameters, maxParameters);
      error != ErrorCode::None)
    return error;
  listStatementLine(as);
  int depth = as.input.depth;
  ErrorCode error = recordBody(as, definition, depth);
  // The rest of the endm line is ignored; the next statement starts on the next line.
  as.lexer.scanPos = emptyText;
  as.lexer.lineState = LineState::Reading;
  if (error != ErrorCode::None)
    return error;
  listStatementLine(as);
  if (as.run.pass == 1) {
    if (as.symbols.define(name, 0, SymbolKind::Macro, 0, 1) == DefineResult::AlreadyFixed)
      return ErrorCode::RedefinitionOfLabel;
    Symbol* symbol = as.symbols.find(name);
    if (symbol == nullptr || symbol->kind != SymbolKind::Macro)
      return ErrorCode::MacroDefinitionError;
    as.symbols.setBody(*symbol, std::move(definition.body));
  }
  return as.input.depth != depth ? ErrorCode::MacroDefinitionError : ErrorCode::None;
}

ErrorCode endMacroExpansion(Assembler& as, std::uint16_t) {
  InputStack& input = as.input;
  if (input.empty() || !input.top().isMacro())
    return ErrorCode::OutsideMacro;
  // if blocks the expansion opened and left open end with it, and so do the blocks counted
  // inside them while they were skipped (a macro is only invoked while assembling).
  if (as.conditions.conditionLevel > input.top().ifLevel) {
    as.conditions.conditionLevel = input.top().ifLevel;
    as.conditions.skipDepth = 0;
  }
  input.top() = SourceFrame{};
  --input.depth;
  if (!input.empty())
    resumeFrame(as);
  return ErrorCode::None;
}

ErrorCode returnArgument(Assembler&, std::uint16_t argument) {
  return static_cast<ErrorCode>(argument);
}

void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body) {
  const char* scan = as.lexer.scanPos;
  while (*scan == ' ' || *scan == '\t')
    ++scan;
  std::string arguments;
  char quote = 0;
  int depth = 0;
  for (; *scan != '\0' && *scan != '\n'; ++scan) {
    char c = *scan;
    if (quote != 0) {
      quote = c == quote ? 0 : quote;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = depth > 0 ? depth - 1 : 0;
    } else if (c == ',' && depth == 0) {
      c = argumentSeparator;
    }
    arguments += c;
  }
  pushMacroFrame(as, name, std::move(body), std::move(arguments));
  as.lexer.scanPos = emptyText;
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
  for (;;) {
    if (cursor >= size) {
      line[length] = '\n';
      line[length + 1] = '\0';
      (void)endMacroExpansion(as, 0);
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
      const int digits = invocationDigits(frame.position, number);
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
