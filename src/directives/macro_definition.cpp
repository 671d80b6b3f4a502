#include "directives/macro_definition.h"

#include "core/assembler.h"
#include "core/gnu_diagnostics.h"
#include "core/name_notes.h"
#include "frontend/lexer.h"
#include "listing/listing.h"
#include "source/macros.h"
#include "source/reader.h"

#include <cstring>
#include <string>
#include <vector>

namespace zelk {

namespace {

constexpr std::size_t maxBodyBytes = 5000; // the terminating NUL included
constexpr std::size_t lineReserve = 256;   // free room a body needs before each line
constexpr int maxParameters = 9;
constexpr int maxLocalNames = 20;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads "name, name, ..." up to the end of the line into names; a final comma is tolerated.
// More than limit names is error 10, anything else out of place error 1.
ErrorCode readNameList(Assembler& as, std::vector<std::string>& names, int limit) {
  bool expectName = true;
  for (;;) {
    // In the classic layout blanks after a name begin a comment.
    const char next = *as.lexer.scanPos;
    if (!expectName && (next == ' ' || next == '\t') && as.options.dialect.hasCommentField) {
      as.lexer.dropRestOfLine();
      return ErrorCode::None;
    }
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
    if (namesMatch(as.options.opcodeCompare, names[i].c_str(), word))
      return static_cast<int>(i);
  return -1;
}

// The body being recorded, its parameter and local names.
struct Definition {
  std::string body;
  std::vector<std::string> parameters;
  std::vector<std::string> locals;
  bool localListFailed = false; ///< a local list held a token out of place
  /// For messages in the GNU form: the file line of each body line.
  MacroSource source;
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
    as.lexer.scanFrom(line + at);
    Token token = nextToken(as, true);
    std::size_t end = static_cast<std::size_t>(as.lexer.scanPos - line);
    if (token != Token::Identifier) {
      // A keyword of the lexer keeps only its first character; scanning goes on after it.
      definition.body += c;
      ++at;
      continue;
    }
    const char* word = as.lexer.tokenText;
    if (firstWord && namesMatch(as.options.opcodeCompare, word, "endm"))
      return LineResult::Endm;
    if (firstWord && namesMatch(as.options.opcodeCompare, word, "local")) {
      definition.body.resize(lineStart);
      error = readNameList(as, definition.locals, maxLocalNames);
      definition.localListFailed = error != ErrorCode::None;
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
    // A local line is not stored in the body.
    if (result == LineResult::Stored && as.diagnostics.keepsPlaces)
      definition.source.lines.push_back(as.input.top().line);
    listStatementLine(as);
    if (as.input.depth != depth)
      return ErrorCode::None;
  }
}

} // namespace

ErrorCode macroDirective(Assembler& as, std::uint16_t) {
  char folded[StatementLabel::capacity + 1];
  std::string name(macroKey(as, as.statement.label, folded));
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Macro, as.statement.label, nullptr);
  as.statement.label.clear();
  Definition definition;
  // A body read from a file has a line there for each of its lines; one that a macro expansion
  // defines has none.
  const bool fromFile = !as.input.top().isMacro();
  if (fromFile)
    definition.source.file = openedName(as, as.input.depth - 1);
  if (ErrorCode error = readNameList(as, definition.parameters, maxParameters);
      error != ErrorCode::None)
    return error;
  listStatementLine(as);
  int depth = as.input.depth;
  ErrorCode error = recordBody(as, definition, depth);
  // An error in a local list is reported where the list went wrong, as one in the parameter
  // list is. Otherwise the rest of the line is ignored (of the endm line, or of the line the
  // definition stopped at), and the next statement starts on the next line.
  if (!definition.localListFailed)
    as.lexer.dropRestOfLine();
  if (error != ErrorCode::None)
    return error;
  listStatementLine(as);
  ++as.input.macroDefinitions;
  if (as.run.pass == 2 && as.options.dialect.hasClassicMacros)
    as.input.macrosDefined.push_back(name);
  if (as.run.pass == 1 &&
      as.symbols.define(name, 0, SymbolKind::Macro, 0, 1) == DefineResult::AlreadyFixed)
    return ErrorCode::RedefinitionOfLabel;
  // Both passes store the body, so that a call expands the definition in force at its line in
  // pass 2 as in pass 1, also when the macro is defined again further down.
  Symbol* symbol = as.symbols.find(name);
  if (symbol == nullptr || symbol->kind != SymbolKind::Macro)
    return ErrorCode::MacroDefinitionError;
  as.symbols.setBody(*symbol, std::move(definition.body));
  if (fromFile && as.diagnostics.keepsPlaces)
    as.diagnostics.macroSources[name] = std::move(definition.source);
  return as.input.depth != depth ? ErrorCode::MacroDefinitionError : ErrorCode::None;
}

ErrorCode returnArgument(Assembler&, std::uint16_t argument) {
  return static_cast<ErrorCode>(argument);
}

} // namespace zelk
