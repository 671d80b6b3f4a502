#include "driver/statement.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "core/name_notes.h"
#include "debuginfo/debug_file.h"
#include "dispatch/opcode_table.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "listing/listing.h"
#include "source/local_labels.h"
#include "source/macros.h"
#include "source/reader.h"

#include <cassert>
#include <cstring>
#include <optional>

namespace zelk {

namespace {

// Where a statement goes after its first steps.
enum class Next {
  LabelStep,   // define the label, then list the line
  ListingStep, // list the line without defining a label
  EndOfPass,   // the input ended inside the statement: nothing more happens
};

bool isMalformed(Token token) { return tokenCode(token) < 0; }

// The identifier the lexer read last.
std::string_view tokenName(const Assembler& as) {
  return std::string_view(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength));
}

// Reads the first token of a statement and notes where its line came from. Lines that are
// empty statements nothing can see are passed over on the way.
Token firstToken(Assembler& as) {
  Token token = nextToken(as, true);
  as.statement.fromMacro = !as.input.empty() && as.input.top().isMacro();
  return token;
}

// A line of skipped conditional text is read to its end and nothing else happens. Values the
// lexer pushes on the way are dropped at once, so a long line never overflows the stack.
Next skipLine(Assembler& as) {
  for (;;) {
    as.values.clear();
    Token token = nextToken(as, true);
    if (token == Token::EndOfInput)
      return Next::EndOfPass;
    if (token == Token::Newline || token == Token::Newline2)
      return Next::ListingStep;
  }
}

// Calls the row's handler, its operand parsed, and reports what went wrong.
Next runHandler(Assembler& as, const OpcodeEntry* row) {
  StatementState& statement = as.statement;
  ErrorCode result = row->handler(as, row->argument);
  if (result != ErrorCode::None) {
    // A failed statement that placed nothing shows no cycle count.
    if (statement.byteCount == 0)
      statement.cycleCount = 0;
    if (result != statement.pendingError)
      reportError(as, result);
  }
  // A memory problem is reported once per statement, even when the handler returned it too.
  if (statement.pendingError != ErrorCode::None)
    reportError(as, statement.pendingError);
  return Next::LabelStep;
}

// Hands the row's operand kind to the lexer, parses the operand and calls the row's handler.
// Kept inline in both callers: as a call it cost 2% of the instructions of an equate-heavy source.
[[gnu::always_inline]] inline Next parseAndRun(Assembler& as, const OpcodeEntry* row) {
  StatementState& statement = as.statement;
  as.lexer.expectOperand(row->operandKind);
  statement.conditionalRow = row->conditional != 0;
  statement.cycleCount = row->cycles;
  if (row->operandKind != Token::Error && !parseOperand(as)) {
    // A structure definition that failed ends there; its remaining lines are statements.
    as.lexer.endStructMode();
    return Next::LabelStep;
  }
  return runHandler(as, row);
}

// Checks the row against the label, hands its operand kind to the lexer, parses the operand
// and calls the row's handler.
Next runRow(Assembler& as, const OpcodeEntry* row) {
  StatementState& statement = as.statement;
  if (row == nullptr) {
    reportError(as, ErrorCode::InvalidMnemonic);
    return Next::LabelStep;
  }
  if (row->labelRule == LabelRule::Forbidden && !statement.label.empty()) {
    reportError(as, ErrorCode::NoLabelAllowed);
    return Next::ListingStep;
  }
  if (row->labelRule == LabelRule::Required && statement.label.empty()) {
    reportError(as, ErrorCode::LabelMustBePresent);
    return Next::ListingStep;
  }
  // An instruction refused in the bss segment leaves no operand kind pending for the lexer.
  if (row->cycles != 0) {
    setSizeClass(statement, sizeclass::code);
    if (as.location.currentSegment == segment::bss) {
      reportError(as, ErrorCode::OnlyDataInBss);
      return Next::LabelStep;
    }
  }
  return parseAndRun(as, row);
}

// Runs the equ row for a statement with a label, as runRow would: its checks pass, as a label is
// there and the row places no code, so the operand is parsed at once.
Next runEquate(Assembler& as) {
  const OpcodeEntry& row = as.options.dialect.fixedEquates ? equateRow() : dialectEquateRow(as);
  assert(!as.statement.label.empty() && row.labelRule != LabelRule::Forbidden && row.cycles == 0 &&
         "runRow's checks pass");
  return parseAndRun(as, &row);
}

// Where the label and mnemonic fields lead: a row to check and run, or a step to go to at once.
// The row is run in one place, so that its code stays on the statement's path.
struct Fields {
  Next next = Next::LabelStep;                 // the step, when no row is run
  bool runsRow = false;                        // the row is to be run
  const OpcodeEntry* row = nullptr;            // the row; none is an invalid mnemonic
  StatementPath path = StatementPath::General; // how the fields were read
};

Fields goTo(Next next) { return {next, false, nullptr}; }
Fields run(const OpcodeEntry* row) { return {Next::LabelStep, true, row}; }
Fields taking(StatementPath path, Fields fields) {
  fields.path = path;
  return fields;
}

// The macro the mnemonic field names, when the statement invokes one: a name without a row, or
// in the classic layout any name, matched without regard to case, whose macro is known.
Symbol* invokedMacro(Assembler& as, const OpcodeEntry* row) {
  const bool classic = as.options.dialect.hasClassicMacros;
  if (row != nullptr && !classic)
    return nullptr;
  // Before the first definition of the pass no name is a macro's: pass 1 knew none yet, and a
  // call of a macro defined further down failed there.
  if (classic && as.input.macroDefinitions == 0)
    return nullptr;
  char folded[StatementLabel::capacity + 1];
  Symbol* symbol = as.symbols.find(classic ? macroKey(as, tokenName(as), folded) : tokenName(as));
  if (symbol == nullptr || symbol->kind != SymbolKind::Macro)
    return nullptr;
  // Before its definition a macro named like a row leaves the row in its place, in pass 2 as
  // in pass 1, where it was not known yet.
  if (row != nullptr && as.run.pass == 2 && !definedInPass(as, symbol->name))
    return nullptr;
  return symbol;
}

Fields invoke(Assembler& as, const Symbol& macro) {
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::MacroUse, macro.name, as.lexer.tokenStart);
  invokeMacro(as, macro.name, as.symbols.body(macro));
  return goTo(Next::LabelStep);
}

// The row of "lda a", "psh b", "asl a": in the classic layout a lone a or b after the mnemonic
// names the accumulator, and the mnemonic with that letter appended is the instruction, the
// operand following the letter. Otherwise row.
const OpcodeEntry* withAccumulator(Assembler& as, const OpcodeEntry* row) {
  if (!as.options.dialect.hasAccumulatorOperands)
    return row;
  const char* pos = as.lexer.scanPos;
  if (*pos != ' ' && *pos != '\t')
    return row;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  const auto letter = static_cast<char>(*pos | 0x20);
  const char after = pos[1];
  const int length = as.lexer.tokenLength;
  if ((letter != 'a' && letter != 'b') || length >= 8 ||
      !(after == ' ' || after == '\t' || after == '\n' || after == ';'))
    return row;
  char name[8];
  std::memcpy(name, as.lexer.tokenText, static_cast<std::size_t>(length));
  name[length] = letter;
  const OpcodeEntry* combined =
      findOpcode(as, std::string_view(name, static_cast<std::size_t>(length) + 1));
  if (combined == nullptr || combined->cycles == 0)
    return row;
  as.lexer.scanFrom(pos + 1);
  return combined;
}

// The mnemonic field of a line without a label: a macro to invoke, or a row to run.
Fields mnemonicFields(Assembler& as, const OpcodeEntry* row) {
  if (const Symbol* macro = invokedMacro(as, row))
    return invoke(as, *macro);
  return run(withAccumulator(as, row));
}

// The mnemonic after a label. Such a line never invokes a macro, except in the classic layout,
// where the label names the location counter before the expansion.
Fields mnemonicAfterLabel(Assembler& as) {
  const OpcodeEntry* row = findOpcode(as, tokenName(as), as.lexer.tokenWord);
  if (row == nullptr && as.options.dialect.labelsByName && as.input.macroDefinitions != 0) {
    if (Symbol* macro = as.symbols.find(tokenName(as));
        macro != nullptr && macro->kind == SymbolKind::Macro)
      return invoke(as, *macro);
  }
  if (!as.options.dialect.hasClassicMacros)
    return run(row);
  return mnemonicFields(as, row);
}

// "*= expr" and "* = expr", the origin of the classic layout; the star has been read.
Fields originFields(Assembler& as) {
  if (nextToken(as, true) != Token::Equal) {
    reportError(as, ErrorCode::ExpectingLabelOrOpcode);
    return goTo(Next::ListingStep);
  }
  as.statement.label.clear();
  return run(findOpcode(as, "org"));
}

// Whether the label the lexer has read names an address: it stands alone, or before anything
// but a directive that gives it a value of its own (equ, set, "=", macro).
bool namesAnAddress(const Assembler& as) {
  const char* pos = as.lexer.scanPos;
  if (*pos == ':')
    ++pos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  if (*pos == '=')
    return false;
  if (classOf(*pos) != CharClass::Name)
    return true;
  const int length = identifierLength(pos);
  const std::string word(pos, static_cast<std::size_t>(length));
  for (const char* directive : {"equ", "set", "macro"})
    if (namesMatch(as.options.opcodeCompare, word.c_str(), directive))
      return false;
  return true;
}

// Where local labels are on (the extensions, a dialect's sections), a label that begins with a
// dot is a local label, known by its full name; with the extensions any other that names an
// address opens the scope of the local labels after it, its own line's included. False when
// the full name is too long.
[[gnu::noinline]] bool takeExtendedLabel(Assembler& as) {
  StatementState& statement = as.statement;
  if (!isLocalLabel(as.localScope.enabled(), statement.label)) {
    if (namesAnAddress(as))
      noteOrdinaryLabel(as, statement.label);
    return true;
  }
  char buffer[maxLocalLabelName + 1];
  const std::string_view name = localLabelName(as, statement.label, buffer);
  if (name.empty()) {
    reportErrorText(as, "Local label name too long");
    return false;
  }
  statement.label = name;
  return true;
}

// "#extensions", which turns the extensions on from the next line; the hash has been read. No
// source without the extensions can hold it: a hash cannot begin a statement there.
bool extensionsDirective(Assembler& as) {
  constexpr std::string_view word = "extensions";
  const char* const pos = as.lexer.scanPos;
  // In any case, so that an upper-case source may write it in its own.
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((pos[i] | 0x20) != word[i])
      return false;
  if (isNameChar(pos[word.size()]))
    return false;
  enableExtensions(as);
  // What follows the word is a comment.
  as.lexer.dropRestOfLine();
  return true;
}

// Whether name is a, b or x in either case: a register in a dialect that names registers.
bool namesRegister(std::string_view name) {
  if (name.size() != 1)
    return false;
  const char letter = static_cast<char>(name[0] | 0x20);
  return letter == 'a' || letter == 'b' || letter == 'x';
}

// Whether a dialect lets the label-field reader read equ after the label: the classic layout
// where no macro has been defined in the pass, so none is named equ, and the label is too long
// for a register; a dialect whose macros cannot be named like a directive, always.
bool classicEquateReadable(const Assembler& as) {
  if (!as.options.dialect.hasClassicMacros)
    return as.options.dialect.hasCrasmDirectives;
  return as.input.macroDefinitions == 0 && as.lexer.tokenLength > 1;
}

// The label in column 1, then the mnemonic after it.
Fields labelledFields(Assembler& as) {
  // The label is an identifier, kept whole, and tokenText has room for a copy of fixed size.
  static_assert(StatementLabel::identifierCapacity == maxIdentifierLength);
  static_assert(StatementLabel::capacity >= maxLocalLabelName);
  static_assert(sizeof as.lexer.tokenText > StatementLabel::identifierCapacity);
  as.statement.label.assignFromBuffer(as.lexer.tokenText,
                                      static_cast<std::size_t>(as.lexer.tokenLength));
  if (as.localScope.enabled() && !takeExtendedLabel(as))
    return goTo(Next::ListingStep);
  // In a large table the slot that the label's definition searches is rarely cached; fetching
  // it now overlaps that wait with the rest of the statement.
  if (as.run.pass == 1)
    as.symbols.prefetch(as.statement.label);
  if (as.paths.shortcuts()) {
    // Shortcut: the commonest statement, `name equ operand`, has its mnemonic read without a
    // scan or a search (in the classic layout only before the pass's first macro definition,
    // as a macro may be named equ, and not for a label that may name a register).
    if ((as.options.dialect.fixedEquates || classicEquateReadable(as)) &&
        readLabelFieldName(as, nameWord("equ"), 3))
      return taking(StatementPath::Equate, goTo(runEquate(as)));
  }
  // Only dialects with classic macros name registers, so that the shortcut above needs not ask.
  if (as.lexer.tokenLength == 1 && as.options.dialect.registerNames &&
      namesRegister(tokenName(as))) {
    reportError(as, ErrorCode::RegisterAsLabel);
    return goTo(Next::ListingStep);
  }
  Token token = nextToken(as, true);
  if (token == Token::Colon)
    token = nextToken(as, true);
  if (token == Token::EndOfInput)
    return goTo(Next::EndOfPass);
  if (token == Token::Newline)
    return goTo(Next::LabelStep);
  if (isMalformed(token)) {
    reportError(as, ErrorCode::InvalidFormat);
    return goTo(Next::LabelStep);
  }
  if (token == Token::Equal)
    return run(&assignmentRow());
  if (token != Token::Identifier) {
    reportError(as, ErrorCode::InvalidMnemonic);
    return goTo(Next::LabelStep);
  }
  return mnemonicAfterLabel(as);
}

// Whether the rest of the line, from the lexer's place on, holds nothing but a comment.
bool restIsEmpty(const Assembler& as) {
  const char* pos = as.lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  return *pos == '\n' || *pos == ';' || *pos == '\0';
}

// Whether the next word of the line is the macro directive, in any case.
bool macroDefinitionFollows(const Assembler& as) {
  const char* pos = as.lexer.scanPos;
  while (*pos == ' ' || *pos == '\t')
    ++pos;
  char word[6] = {};
  for (int i = 0; i < 5 && pos[i] != '\0'; ++i)
    word[i] = static_cast<char>(pos[i] | 0x20);
  return std::strncmp(word, "macro", 5) == 0 && !isNameChar(pos[5]);
}

// The fields of a dialect that tells labels by their names: a mnemonic, directive or macro is
// one wherever it stands; any other name is a label when more follows it on its line (as the
// name of a macro being defined is): then nothing, and the label's fields are read. A name
// alone is an invalid mnemonic.
[[gnu::noinline]] std::optional<Fields> fieldsByName(Assembler& as, const OpcodeEntry* row) {
  // Before the pass's first macro definition no name is a macro's, as in invokedMacro.
  if (row == nullptr && as.input.macroDefinitions != 0 && !macroDefinitionFollows(as)) {
    if (Symbol* macro = as.symbols.find(tokenName(as));
        macro != nullptr && macro->kind == SymbolKind::Macro) {
      as.statement.label.clear();
      return invoke(as, *macro);
    }
  }
  if (row == nullptr && !restIsEmpty(as))
    return std::nullopt;
  as.statement.label.clear();
  return run(row);
}

// The label and mnemonic fields of a statement, starting from its first token.
Fields statementFields(Assembler& as, Token token) {
  if (token == Token::Newline)
    return goTo(Next::LabelStep);
  // A name in column 1 is looked up to refuse a mnemonic there; in the classic layout it is a
  // label whatever its spelling.
  const bool columnOne = token == Token::Identifier && as.lexer.inColumnOne;
  const OpcodeEntry* row =
      token == Token::Identifier && !(columnOne && as.options.dialect.columnOneNamesAreLabels)
          ? findOpcode(as, tokenName(as), as.lexer.tokenWord)
          : nullptr;
  bool assembling = as.conditions.isAssembling();
  if (columnOne && row != nullptr && assembling && !as.options.dialect.labelsByName) {
    reportError(as, ErrorCode::OpcodeAsLabel);
    return goTo(Next::ListingStep);
  }
  if (!assembling && (row == nullptr || row->conditional == 0))
    return goTo(skipLine(as));
  if (token != Token::Identifier) {
    if (token == Token::Star && as.options.dialect.hasStarOrigin)
      return originFields(as);
    if (token == Token::Hash && extensionsDirective(as))
      return goTo(Next::ListingStep);
    reportError(as, ErrorCode::ExpectingLabelOrOpcode);
    return goTo(Next::ListingStep);
  }
  if (!columnOne) {
    as.statement.label.clear();
    // By ZELK's rules a macro is named by a label, and a label that names a row is refused
    // above (error 21) before its macro directive could run: a name with a row is never a macro.
    if (row != nullptr && !as.options.dialect.hasClassicMacros)
      return run(row);
    if (!as.options.dialect.labelsByName)
      return mnemonicFields(as, row);
  }
  if (as.options.dialect.labelsByName) [[unlikely]]
    if (std::optional<Fields> fields = fieldsByName(as, row))
      return *fields;
  return labelledFields(as);
}

// Everything of one statement up to its label step, starting from its first token.
Next assembleStatement(Assembler& as, Token token) {
  Fields fields = statementFields(as, token);
  as.paths.count(fields.path);
  return fields.runsRow ? runRow(as, fields.row) : fields.next;
}

// A label a file's statement defines at an address, for -Wunused-label; the labels of macro
// expansions are left out, since a macro need not use every label in every expansion.
static SourcePlace labelPlace(Assembler& as) {
  SourcePlace place = currentPlace(as);
  if (place.text.compare(0, as.statement.label.view().size(), as.statement.label.view()) == 0) {
    place.column = 1;
    place.endColumn = static_cast<std::uint32_t>(as.statement.label.view().size()) + 1;
  }
  return place;
}

[[gnu::cold, gnu::noinline]] static void noteLabelPlace(Assembler& as) {
  if (as.input.top().isMacro())
    return;
  as.diagnostics.warnings.labels.emplace_back(std::string(as.statement.label.view()),
                                              labelPlace(as));
}

// Where pass 1 defined each label first, for the note of a redefinition.
[[gnu::cold, gnu::noinline]] static void noteDefinition(Assembler& as) {
  std::string name(as.statement.label.view());
  if (as.diagnostics.definitions.count(name) == 0)
    as.diagnostics.definitions.emplace(std::move(name), labelPlace(as));
}

void defineLabel(Assembler& as) {
  StatementState& statement = as.statement;
  if (statement.valueLine || statement.label.empty())
    return;
  statement.shownValue = as.location.locationCounter;
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Label, statement.label, nullptr);
  ErrorCode error = definitionError(as.symbols.define(
      statement.label, statement.shownValue, SymbolKind::Fixed, statement.labelFlags, as.run.pass));
  if (error != ErrorCode::None)
    reportError(as, error);
  else if (as.diagnostics.warnings.tracksUses && as.run.pass == 2) [[unlikely]]
    noteLabelPlace(as);
}

// Pass 1 notes where each statement placed its bytes, and pass 2 compares: a statement that
// pass 2 places elsewhere or with another size, where pass 1 checked neither its labels nor
// overlaps, is a phase error. A pass 2 that has reported an error already has told the run
// fails, and its own errors may change sizes.
[[gnu::noinline]] void comparePlacement(Assembler& as, Placement placed) {
  PassAgreement& agreement = as.run.agreement;
  const std::size_t at = agreement.compared++;
  if (at < agreement.placements.size() && agreement.placements[at] == placed)
    return;
  if (as.run.errorCount == 0)
    reportError(as, ErrorCode::PhaseError);
}

void notePlacement(Assembler& as) {
  const Placement placed{as.location.locationCounter, as.statement.byteCount};
  if (as.run.pass == 1)
    as.run.agreement.placements.push_back(placed);
  else
    comparePlacement(as, placed);
}

// At the end of pass 2: a statement of pass 1 that placed bytes and that pass 2 did not reach is
// a phase error.
void checkEveryPlacementReached(Assembler& as) {
  const PassAgreement& agreement = as.run.agreement;
  if (as.run.errorCount == 0 && agreement.compared != agreement.placements.size())
    reportError(as, ErrorCode::PhaseError);
}

void listAndAdvance(Assembler& as) {
  StatementState& statement = as.statement;
  LocationState& location = as.location;
  if (statement.byteCount > 0)
    notePlacement(as);
  if (as.diagnostics.keepsPlaces && as.run.pass == 1 && !statement.label.empty()) [[unlikely]]
    noteDefinition(as);
  if (as.run.pass == 2 && as.run.debugFile != nullptr && statement.byteCount > 0 &&
      location.currentSegment == segment::code && !statement.reservedOnly)
    recordLine(as, location.locationCounter, enclosingFileNumber(as), enclosingFileLine(as));
  // Only a line the reader marked for the listing can be listed.
  if (statement.listThisLine)
    listStatementLine(as);
  location.locationCounter =
      static_cast<std::uint16_t>(location.locationCounter + statement.byteCount);
  statement.reset(location.currentSegment);
  as.values.clear();
}

} // namespace

void runPass(Assembler& as) {
  as.lexer.startPass();
  as.statement.listThisLine = false;
  as.statement.reset(as.location.currentSegment);
  as.values.clear();
  for (Token token = firstToken(as); token != Token::EndOfInput; token = firstToken(as)) {
    // An empty statement that is not listed changes nothing: no label, no bytes. Nor does the
    // second token of its line end, which makes another such statement; it is read at once.
    if (token == Token::Newline && !as.statement.listThisLine && as.paths.shortcuts()) {
      as.paths.count(StatementPath::EmptyStatement);
      (void)readSecondLineEnd(as.lexer);
      continue;
    }
    Next next = assembleStatement(as, token);
    if (next == Next::EndOfPass)
      break;
    if (next == Next::LabelStep)
      defineLabel(as);
    listAndAdvance(as);
  }
  if (as.run.pass == 2)
    checkEveryPlacementReached(as);
  if (as.conditions.conditionLevel != 0)
    reportIfWithoutEndif(as);
}

} // namespace zelk
