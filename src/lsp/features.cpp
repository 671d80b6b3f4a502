/*
 * Answers an editor's requests about an assembly source with JSON in the shapes of the Language
 * Server Protocol. Each answer joins two inputs: the Analysis of a finished run, which holds
 * names, values and places, and the text as the editor has it now. A request at a position splits
 * the cursor's line into fields, takes the word there and turns it into the symbol table's name,
 * from which definitions, values and places follow. Opcode lookups go through one Assembler owned
 * by the Features object, which rowOf changes on each lookup, so requests on one object must run
 * one at a time.
 */
#include "lsp/features.h"

#include "core/assembler.h"
#include "dispatch/opcode_table.h"
#include "isa/instruction_set.h"
#include "lsp/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace zelk::lsp {

using nlohmann::json;

namespace {

// One line of the manual for each directive.
struct DirectiveSummary {
  // Must be in lower case, because directiveSummary compares exactly and hover folds the name
  // before it asks.
  const char* name;
  // Shown unchanged in two places: under the hover heading, and as the documentation of a
  // completion item.
  const char* text;
};

// The rows are searched from the top, so their order matters only to readers. A directive without
// a row still gets its hover and completion item, just without the sentence.
constexpr DirectiveSummary directiveSummaries[] = {
    // clang-format off
    {".byte",    "Bytes from a list of expressions and strings (the classic layout's db)."},
    {".equ",     "Defines the label as a constant (the classic layout's equ)."},
    {".include", "Reads a source or object file here (the classic layout's include)."},
    {".org",     "Sets the location counter (the classic layout's org)."},
    {".word",    "Words, high byte first (the classic layout's dw)."},
    {"align",    "Advances the location counter to a multiple of the operand."},
    {"bss",      "Selects the bss segment, which reserves space and writes nothing."},
    {"cmap",     "Sets the character map that translates the bytes of strings."},
    {"code",     "Selects the code segment."},
    {"cpu",      "Names the processor, 6800 or 6801 (classic layout)."},
    {"data",     "Selects the data segment."},
    {"db",       "Bytes: expressions from -128 to 255, and strings through the character map."},
    {"dd",       "Long words of 32 bits, most significant byte first."},
    {"ds",       "Reserves count bytes (zeros in the code and data segments)."},
    {"dw",       "Words from -32768 to 65535, high byte first."},
    {"else",     "Assembles what follows when the if's condition was false."},
    {"end",      "Ends the source, or with \"struct\" a structure definition."},
    {"endif",    "Ends a conditional block."},
    {"endm",     "Ends a macro definition."},
    {"equ",      "Defines the label as a constant (label required)."},
    {"exitm",    "Leaves the macro expansion at once."},
    {"fcb",      "Bytes from expressions, each from -128 to 255; strings are character constants."},
    {"fcc",      "The decoded and translated bytes of exactly one string."},
    {"fcw",      "Words from -32768 to 65535, high byte first."},
    {"fdb",      "Words from -32768 to 65535, high byte first."},
    {"if",       "Assembles what follows up to else or endif when the expression is not 0."},
    {"ifdef",    "Assembles what follows when the name is defined (classic layout)."},
    {"ifndef",   "Assembles what follows when the name is not defined (classic layout)."},
    {"include",  "Reads a source file, or an object file (.bin, .s19, .hex), here."},
    {"list",     "Raises the listing level: lines are listed while it is above 0."},
    {"local",    "Names labels that are local to each expansion of the macro."},
    {"macro",    "Defines the label as a macro with the named parameters, up to endm."},
    {"memsize",  "Sets the size of the target memory the object and the map cover."},
    {"nam",      "Sets the listing's title (classic layout)."},
    {"name",     "Sets the listing's title (classic layout)."},
    {"nolist",   "Lowers the listing level."},
    {"noopt",    "Turns the optimisation of branches and jumps off."},
    {"nop",      "No operation; with an operand, that many nop instructions."},
    {"opt",      "Turns the optimisation of branches and jumps on again."},
    {"org",      "Sets the location counter; a label takes the new address."},
    {"page",     "Starts a new listing page."},
    {"rend",     "Ends a relocated block (classic layout)."},
    {"rmb",      "Reserves count bytes (zeros in the code and data segments)."},
    {"rorg",     "Assembles for another address than the one placed at (classic layout)."},
    {"set",      "Assigns the label a value that later set or = statements may change."},
    {"spc",      "Spaces the listing (classic layout)."},
    {"struct",   "Begins a structure: its members get the offsets, its name the size."},
    {"title",    "Sets the listing's title."},
    {"ttl",      "Sets the listing's title (classic layout)."},
    // clang-format on
};

// Returns nullptr for a name without a row, which both callers test before they use the text.
const char* directiveSummary(std::string_view name) {
  for (const DirectiveSummary& row : directiveSummaries)
    if (name == row.name)
      return row.text;
  return nullptr;
}

// Both immediate modes share one word, since the byte count in the same table row already tells
// them apart. The switch has no default label, so a compiler can warn when an enumerator is added;
// the empty string after it serves values outside the enumeration.
const char* modeName(AddressMode mode) {
  switch (mode) {
  case AddressMode::Undefined:
    return "undefined";
  case AddressMode::Inherent:
    return "inherent";
  case AddressMode::Immediate:
  case AddressMode::ImmediateWord:
    return "immediate";
  case AddressMode::Direct:
    return "direct";
  case AddressMode::Indexed:
    return "indexed";
  case AddressMode::Extended:
    return "extended";
  case AddressMode::Relative:
    return "relative";
  case AddressMode::BitDirect:
    return "bit, direct";
  case AddressMode::BitIndexed:
    return "bit, indexed";
  }
  return "";
}

// Indexed by the numeric value of Processor, so the order here must stay that of the enumerators,
// as it must in the cycles arrays of the forms.
constexpr const char* processorNames[processorCount] = {"6800", "6801", "HD6301"};

// Folds byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which the bytes of non-ASCII text can be where char is signed.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// A cycle count of 0 marks a directive; the hover, the completion and the token colours all rely
// on this one test.
bool isInstruction(const OpcodeEntry& row) { return row.cycles != 0; }

// The forms of the mnemonic an instruction row stands for (an alias such as lda or bhs names
// the mnemonic it stands for), or nullptr.
const MnemonicForms* formsOf(const OpcodeEntry& row) {
  // The argument is an index into mnemonicTable only for instructions, so directives are turned
  // away first, and the bound keeps an index outside the table from being used.
  if (!isInstruction(row) || row.argument >= mnemonicTable.size())
    return nullptr;
  return &mnemonicTable[row.argument];
}

// Whether the processor has the instruction.
bool availableOn(const OpcodeEntry& row, Processor processor) {
  // A row without forms counts as available, so only an instruction known to be absent from the
  // processor is refused.
  const MnemonicForms* forms = formsOf(row);
  return forms == nullptr || forms->on(processor);
}

// The cycles of a form on processor, and on the others where they differ.
std::string cycleText(const InstructionForm& form, Processor processor) {
  // For example, with counts of 4, 3 and 4 and the 6800 selected, the result is "4 (6800: 4, 6801:
  // 3, HD6301: 4)"; if all three were 4 it would be just "4".
  const auto selected = static_cast<std::size_t>(processor);
  if (!form.on(processor))
    return std::string("not on the ") + processorNames[selected];
  std::string text = std::to_string(form.cycles[selected]);
  bool differ = false;
  // A count of 0 stands for a processor without the form, so it must not count as a difference.
  for (std::size_t other = 0; other < processorCount; ++other)
    differ = differ || (form.cycles[other] != 0 && form.cycles[other] != form.cycles[selected]);
  if (!differ)
    return text;
  // The list names the selected processor again, so that the counts can be compared side by side.
  std::string others;
  for (std::size_t other = 0; other < processorCount; ++other)
    if (form.cycles[other] != 0)
      others += (others.empty() ? "" : ", ") + std::string(processorNames[other]) + ": " +
                std::to_string(form.cycles[other]);
  return text + " (" + others + ")";
}

// Builds a heading and then a markdown table with one row for each address mode the mnemonic has.
// The table is still shown when the processor lacks the instruction, after a sentence that says
// so.
std::string instructionHover(const OpcodeEntry& row, std::string_view written,
                             Processor processor) {
  std::string text = "**" + std::string(written) + "**: instruction";
  const MnemonicForms* forms = formsOf(row);
  // The written name is folded before the comparison, so capitals alone do not make it look like
  // an alias.
  if (forms != nullptr && std::string_view(forms->mnemonic) != lower(written))
    text += std::string(", written for ") + forms->mnemonic;
  const auto selected = static_cast<std::size_t>(processor);
  text += std::string(" (cycles on the ") + processorNames[selected] + ")\n\n";
  if (forms == nullptr)
    return text;
  if (!forms->on(processor))
    text += std::string("Not an instruction of the ") + processorNames[selected] + ".\n\n";
  text += "| form | opcode | bytes | cycles |\n|---|---|---|---|\n";
  for (std::size_t mode = 0; mode < addressModeCount; ++mode) {
    std::uint8_t opcode = forms->opcodes[mode];
    // An opcode of 0 marks a mode that the mnemonic does not have.
    if (opcode == 0)
      continue;
    const InstructionForm& form = opcodeMap[opcode];
    text += formatText("| %s | $%02x | %u | %s |\n", modeName(form.mode), opcode, form.length(),
                       cycleText(form, processor).c_str());
  }
  return text;
}

// Protocol ranges count lines and characters from 0 and exclude the end. The characters are
// protocol units, not bytes, so callers convert with unitColumn first.
json rangeJson(std::uint32_t line, std::uint32_t begin, std::uint32_t end) {
  return {{"start", {{"line", line}, {"character", begin}}},
          {"end", {{"line", line}, {"character", end}}}};
}

// The texts of files by path, line indexes made once.
class TextCache {
public:
  // Keeps a reference only, so the analysis must outlive the cache and the views that line()
  // returns.
  explicit TextCache(const Analysis& analysis) : analysis_(analysis) {}
  std::string_view line(const std::string& file, std::uint32_t number) {
    const std::string* text = analysis_.textOf(file);
    if (text == nullptr || number == 0)
      return {};
    // try_emplace builds the LineIndex only when the file has no entry yet, so many places in one
    // file cost a single scan of its text.
    auto [index, added] = indexes_.try_emplace(file, *text);
    return index->second.line(*text, number - 1);
  }

private:
  const Analysis& analysis_;
  std::unordered_map<std::string, LineIndex> indexes_;
};

json rangeOf(TextCache& texts, const Place& place) {
  std::string_view line = texts.line(place.file, place.line);
  std::uint32_t line0 = place.line == 0 ? 0 : place.line - 1;
  // Column 0 means that the name was not found in its line, or that the caller wants the whole
  // line, as documentSymbols does.
  if (place.column == 0)
    return rangeJson(line0, 0, unitColumn(line, line.size()));
  std::size_t begin = place.column - 1;
  return rangeJson(line0, unitColumn(line, begin), unitColumn(line, begin + place.length));
}

json locationOf(TextCache& texts, const Place& place) {
  return {{"uri", pathToUri(place.file)}, {"range", rangeOf(texts, place)}};
}

// Where the cursor stands in the current text.
struct Cursor {
  // A view into the text given to cursorAt, so that text must outlive the cursor.
  std::string_view line;
  // Offset from 0 within the line, in bytes like the spans below, and so directly comparable with
  // them.
  std::size_t byte = 0;
  std::uint32_t number = 0; ///< 1-based line
  Fields fields;
  // The name around the cursor; empty when there is none, which the callers test before they use
  // wordText().
  Span word;

  std::string_view wordText() const { return line.substr(word.begin, word.end - word.begin); }
  // The mnemonic as written, with its case kept; empty when the line has none.
  std::string_view mnemonic() const {
    return line.substr(fields.mnemonic.begin, fields.mnemonic.end - fields.mnemonic.begin);
  }
};

Cursor cursorAt(const std::string& text, Position at, const LineRules& rules) {
  Cursor cursor;
  LineIndex lines(text);
  cursor.line = lines.line(text, at.line);
  cursor.byte = byteColumn(cursor.line, at.character);
  cursor.number = at.line + 1;
  cursor.fields = splitFields(cursor.line, rules);
  auto [begin, end] = nameAround(cursor.line, cursor.byte);
  cursor.word = {begin, end};
  return cursor;
}

// The roles for uses and includes have no noun of their own and share "name".
const char* roleName(NameRole role) {
  switch (role) {
  case NameRole::Label:
    return "label";
  case NameRole::Constant:
    return "constant";
  case NameRole::Variable:
    return "variable";
  case NameRole::Macro:
    return "macro";
  case NameRole::Structure:
    return "structure";
  case NameRole::Field:
    return "structure member";
  case NameRole::Use:
  case NameRole::MacroUse:
  case NameRole::Include:
    break;
  }
  return "name";
}

// The macro defined at place, read from its file.
std::optional<MacroBlock> macroAt(const Analysis& analysis, const Place& place,
                                  const LineRules& rules) {
  // Reads the text of the run, because place was measured there; in an edited buffer the macro may
  // have moved to another line.
  const std::string* text = analysis.textOf(place.file);
  if (text == nullptr)
    return std::nullopt;
  for (MacroBlock& block : macroBlocks(*text, rules, analysis.program.motorola))
    if (block.firstLine + 1 == place.line)
      return std::move(block);
  return std::nullopt;
}

// The macro whose body holds line (0-based) of text.
std::optional<MacroBlock> macroAround(const std::string& text, std::size_t line,
                                      const LineRules& rules, bool foldCase) {
  // The first and last lines count as inside, so a parameter is also found when the cursor stands
  // on the macro's opening line.
  for (MacroBlock& block : macroBlocks(text, rules, foldCase))
    if (block.firstLine <= line && line <= block.lastLine)
      return std::move(block);
  return std::nullopt;
}

// Gives "move from, to" for a macro move with the parameters from and to. signatureHelp computes
// character offsets from exactly this layout, one space after the name and two characters between
// parameters, so both must change together.
std::string macroSignature(const MacroBlock& block) {
  std::string text = block.name + " ";
  for (std::size_t i = 0; i < block.parameters.size(); ++i)
    text += (i > 0 ? ", " : "") + block.parameters[i];
  return text;
}

std::string macroHover(const Analysis& analysis, const Place& place, const LineRules& rules) {
  std::optional<MacroBlock> block = macroAt(analysis, place, rules);
  std::string text = "**macro** defined at " + place.file + ":" + std::to_string(place.line);
  // Without a block the hover still tells where the macro is defined.
  if (!block)
    return text;
  text += "\n\nParameters: " +
          (block->parameters.empty() ? std::string("none") : macroSignature(*block)) +
          "\n\n```zelk\n";
  // textOf cannot give nullptr here, since macroAt has just found the block in the same text.
  const std::string& source = *analysis.textOf(place.file);
  LineIndex lines(source);
  // Counts the lines after the first, so a long macro shows its opening line and 40 more, followed
  // by dots.
  constexpr std::size_t shownLines = 40;
  std::size_t last = std::min(block->lastLine, block->firstLine + shownLines);
  for (std::size_t i = block->firstLine; i <= last; ++i)
    text += std::string(lines.line(source, i)) + "\n";
  if (last < block->lastLine)
    text += "...\n";
  return text + "```\n";
}

// Values that fit a 16-bit word, signed or unsigned, get four hex digits, the rest eight. So -2
// gives "$fffe (-2)" and 70000 gives "$00011170 (70000)". The mask drops the sign extension of
// negative values.
std::string valueText(std::int32_t value) {
  auto word = static_cast<std::uint32_t>(value);
  if (value >= -32768 && value <= 65535)
    return formatText("$%04x (%d)", word & 0xffff, value);
  return formatText("$%08x (%d)", word, value);
}

// The first definition of name, or nullptr.
const NameAt* definitionOf(const Analysis& analysis, std::string_view name) {
  // The name must be in the symbol table's form, as no case is folded here. The pointer leads into
  // analysis.names and lives no longer than the analysis.
  auto found = analysis.definitions.find(std::string(name));
  if (found == analysis.definitions.end() || found->second.empty())
    return nullptr;
  return &analysis.names[found->second.front()];
}

// The file an include on the cursor's line names, when the cursor stands on its operand.
std::optional<std::string> includedAt(const Analysis& analysis, const std::string& path,
                                      const Cursor& cursor) {
  // The names of the run are matched by line only, so this test keeps the label, mnemonic and
  // comment of an include line from answering with the file.
  if (!cursor.fields.operand.contains(cursor.byte))
    return std::nullopt;
  auto list = analysis.namesByFile.find(path);
  if (list == analysis.namesByFile.end())
    return std::nullopt;
  for (std::size_t index : list->second) {
    const NameAt& name = analysis.names[index];
    if (name.role == NameRole::Include && name.at.line == cursor.number)
      return name.name;
  }
  return std::nullopt;
}

// The name the symbol table knows for the word under the cursor: the name pass 1 met there (a
// local label with its scope), else the word as written.
std::string keyOf(const Analysis& analysis, const std::string& path, const Cursor& cursor) {
  // Asks for the first byte of the word, plus 1 for the 1-based column, so the answer is the same
  // wherever in the word the cursor stands. The word as written is used where the run recorded
  // nothing, as on a line typed since then.
  if (std::optional<std::size_t> entry =
          analysis.nameAt(path, cursor.number, static_cast<std::uint32_t>(cursor.word.begin) + 1))
    return analysis.names[*entry].name;
  return std::string(cursor.wordText());
}

json markdown(const std::string& text) {
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

// The names to rename or list for the cursor: the places where the name under it stands.
std::vector<const NameAt*> placesOf(const Analysis& analysis, std::string_view name,
                                    bool foldCase) {
  // Includes are left out because their name is a file, and entries with column 0 because they
  // have no exact span to point at or to replace. Definitions and uses both remain; the caller
  // sorts them by role.
  std::vector<const NameAt*> places;
  for (const NameAt& entry : analysis.names) {
    if (entry.role == NameRole::Include || entry.at.column == 0)
      continue;
    // Case is folded only for macros, and only when the caller asks for it; labels and other names
    // must match exactly.
    bool macroName = entry.role == NameRole::Macro || entry.role == NameRole::MacroUse;
    if (sameWord(entry.name, name, foldCase && macroName))
      places.push_back(&entry);
  }
  return places;
}

} // namespace

Features::Features() : lookup_(std::make_unique<Assembler>()) {}
// Defined here, where Assembler is a complete type, as deletion through unique_ptr requires.
Features::~Features() = default;

// Returns the table row of a mnemonic or directive, or nullptr. The comparison folds case for
// programs with -i and for the Motorola layout, so rename and the line rules accept the same
// spellings.
const OpcodeEntry* Features::rowOf(const Analysis& analysis, std::string_view name) {
  if (name.empty() || name.size() > 31)
    return nullptr;
  if (analysis.program.motorola)
    lookup_->options.dialect = motorolaDialect;
  lookup_->processor.cpu = analysis.processor;
  lookup_->options.opcodeCompare = analysis.program.ignoreCase || analysis.program.motorola
                                       ? NameComparison::IgnoringCase
                                       : NameComparison::Exact;
  return findOpcode(*lookup_, name);
}

// The two callbacks hold references to this object and to the analysis, so the rules must not
// outlive the request that made them.
LineRules Features::rulesOf(const Analysis& analysis) {
  LineRules rules;
  rules.motorola = analysis.program.motorola;
  rules.takesWholeLine = [this, &analysis](std::string_view mnemonic) {
    // Macros are asked first, so a macro that shares its name with an opcode is split as a macro
    // call.
    auto value = analysis.values.find(std::string(mnemonic));
    if (value != analysis.values.end() && value->second.macro)
      return true;
    const OpcodeEntry* row = rowOf(analysis, mnemonic);
    return row != nullptr && row->operandKind == Token::Error;
  };
  rules.takesNoOperand = [this, &analysis](std::string_view mnemonic) {
    const OpcodeEntry* row = rowOf(analysis, mnemonic);
    return row != nullptr && row->operandKind == Token::KindBlank;
  };
  return rules;
}

// Tries the meanings in a fixed order: the file of an include, an opcode in the mnemonic field, a
// parameter of the surrounding macro, and last a name of the program. A null result tells the
// editor to show nothing.
json Features::hover(const Analysis& analysis, const std::string& path, const std::string& text,
                     Position at) {
  LineRules rules = rulesOf(analysis);
  Cursor cursor = cursorAt(text, at, rules);
  // Comes before the test for an empty word, because the cursor can stand on a character of a file
  // name that belongs to no word.
  if (std::optional<std::string> included = includedAt(analysis, path, cursor))
    return markdown("**include** " + *included);
  if (cursor.word.empty())
    return nullptr;
  std::string_view word = cursor.wordText();
  // The word is what the user sees and goes into the text; the key, which can carry the scope of a
  // local label, is used for the lookups.
  const std::string key = keyOf(analysis, path, cursor);
  json range = rangeJson(at.line, unitColumn(cursor.line, cursor.word.begin),
                         unitColumn(cursor.line, cursor.word.end));
  auto withRange = [&](json result) {
    result["range"] = range;
    return result;
  };
  auto value = analysis.values.find(key);
  // Only a word in the mnemonic field is explained as an opcode, so a label in the operand that is
  // spelled like one still gets its own hover. A macro of that name takes precedence over the
  // opcode.
  const bool inMnemonic = cursor.fields.mnemonic.contains(cursor.byte);
  if (inMnemonic && !(value != analysis.values.end() && value->second.macro)) {
    if (const OpcodeEntry* row = rowOf(analysis, word)) {
      if (isInstruction(*row))
        return withRange(markdown(instructionHover(*row, word, analysis.processor)));
      const char* summary = directiveSummary(lower(row->name));
      return withRange(markdown("**" + std::string(word) + "**: directive" +
                                (summary != nullptr ? std::string("\n\n") + summary : "")));
    }
  }
  // A parameter inside its macro's body.
  if (std::optional<MacroBlock> block =
          macroAround(text, at.line, rules, analysis.program.motorola)) {
    // Parameters are tried before the program's names, so inside the body a parameter hides a
    // label of the same name. The number shown counts from 1: in "move from, to", the word to is
    // parameter 2.
    auto found = std::find(block->parameters.begin(), block->parameters.end(), word);
    if (found != block->parameters.end())
      return withRange(markdown(formatText(
          "**%s**: parameter %zu of macro %s", std::string(word).c_str(),
          static_cast<std::size_t>(found - block->parameters.begin()) + 1, block->name.c_str())));
  }
  const NameAt* definition = definitionOf(analysis, key);
  // A value without a definition is enough to go on: a name that is used but defined nowhere is
  // shown as "name, undefined".
  if (value == analysis.values.end() && definition == nullptr)
    return nullptr;
  // Either source can reveal a macro. With a value alone there is no place to read the body from,
  // so the hover says just "macro".
  if ((value != analysis.values.end() && value->second.macro) ||
      (definition != nullptr && definition->role == NameRole::Macro))
    return withRange(markdown(
        "**" + std::string(word) + "**: " +
        (definition ? macroHover(analysis, definition->at, rules) : std::string("macro"))));
  std::string hoverText = "**" + std::string(word) + "**: ";
  hoverText += definition != nullptr ? roleName(definition->role) : "name";
  if (value != analysis.values.end() && value->second.defined)
    hoverText += " = " + valueText(value->second.value);
  else
    hoverText += ", undefined";
  if (definition != nullptr)
    hoverText +=
        "\n\ndefined at " + definition->at.file + ":" + std::to_string(definition->at.line);
  return withRange(markdown(hoverText));
}

// Looks in the order include, macro parameter, program name. The result is an array, because a
// name defined at several places gives a location for each.
json Features::definition(const Analysis& analysis, const std::string& path,
                          const std::string& text, Position at) {
  LineRules rules = rulesOf(analysis);
  Cursor cursor = cursorAt(text, at, rules);
  TextCache texts(analysis);
  // An include leads to the very start of the file, so the range is empty and that file's text is
  // not needed.
  if (std::optional<std::string> included = includedAt(analysis, path, cursor))
    return json::array({{{"uri", pathToUri(*included)}, {"range", rangeJson(0, 0, 0)}}});
  if (cursor.word.empty())
    return nullptr;
  std::string_view word = cursor.wordText();
  if (std::optional<MacroBlock> block =
          macroAround(text, at.line, rules, analysis.program.motorola)) {
    if (std::find(block->parameters.begin(), block->parameters.end(), word) !=
        block->parameters.end()) {
      // The parameter is looked up in the editor's text, not in that of the run, because the block
      // was found there too and the line numbers must agree.
      LineIndex lines(text);
      std::string_view first = lines.line(text, block->firstLine);
      Fields fields = splitFields(first, rules);
      // The search starts at the operand, so that a macro name equal to the parameter is not found
      // instead. The column is then relative to the operand, and its start is added back below.
      std::size_t column = findName(first.substr(fields.operand.begin), word, false);
      // If the opening line does not yield the parameter, the search goes on among the program's
      // names.
      if (column != std::string_view::npos) {
        column += fields.operand.begin;
        return json::array({{{"uri", pathToUri(path)},
                             {"range", rangeJson(static_cast<std::uint32_t>(block->firstLine),
                                                 unitColumn(first, column),
                                                 unitColumn(first, column + word.size()))}}});
      }
    }
  }
  auto found = analysis.definitions.find(keyOf(analysis, path, cursor));
  if (found == analysis.definitions.end())
    return nullptr;
  json result = json::array();
  for (std::size_t index : found->second)
    result.push_back(locationOf(texts, analysis.names[index].at));
  return result;
}

// Returns null when no word is under the cursor, but an empty array for a word that has no
// recorded places.
json Features::references(const Analysis& analysis, const std::string& path,
                          const std::string& text, Position at, bool withDefinition) {
  Cursor cursor = cursorAt(text, at, rulesOf(analysis));
  if (cursor.word.empty())
    return nullptr;
  TextCache texts(analysis);
  json result = json::array();
  for (const NameAt* entry :
       placesOf(analysis, keyOf(analysis, path, cursor), analysis.program.motorola)) {
    // placesOf has already dropped the includes, so whatever is not a use here is a definition.
    bool isUse = entry->role == NameRole::Use || entry->role == NameRole::MacroUse;
    if (isUse || withDefinition)
      result.push_back(locationOf(texts, entry->at));
  }
  return result;
}

// Lists the names the run defined in this file, with structure members nested under their
// structure, and then the segment statements read from the current text. The segments therefore
// come after all names and not in the order of the lines.
json Features::documentSymbols(const Analysis& analysis, const std::string& path,
                               const std::string& text) {
  TextCache texts(analysis);
  json result = json::array();
  // Points at the last structure inside result. Another append to result may move the elements, so
  // the pointer is set anew after each append in this loop, and members in between go into the
  // structure's own children.
  json* structure = nullptr;
  auto list = analysis.namesByFile.find(path);
  if (list != analysis.namesByFile.end()) {
    for (std::size_t index : list->second) {
      const NameAt& name = analysis.names[index];
      int kind = 0;
      switch (name.role) {
      case NameRole::Label:
        kind = 12; // function
        break;
      case NameRole::Constant:
        kind = 14; // constant
        break;
      case NameRole::Variable:
        kind = 13; // variable
        break;
      case NameRole::Macro:
        kind = 6; // method
        break;
      case NameRole::Structure:
        kind = 23; // struct
        break;
      case NameRole::Field:
        kind = 8; // field
        break;
      case NameRole::Use:
      case NameRole::MacroUse:
      case NameRole::Include:
        // Leaves the switch and goes on with the next name of the loop, as uses and includes
        // define nothing.
        continue;
      }
      json range = rangeOf(texts, name.at);
      // The protocol wants selectionRange to lie inside range; column 0 makes rangeOf return the
      // whole line around the name.
      Place whole = name.at;
      whole.column = 0;
      json symbol = {{"name", name.name},
                     {"kind", kind},
                     {"range", rangeOf(texts, whole)},
                     {"selectionRange", range}};
      auto value = analysis.values.find(name.name);
      if (value != analysis.values.end() && value->second.defined)
        symbol["detail"] = valueText(value->second.value);
      // A member belongs to the structure listed just before it; with a label in between, or with
      // no structure at all, it goes to the top level.
      if (name.role == NameRole::Field && structure != nullptr) {
        (*structure)["children"].push_back(symbol);
        continue;
      }
      result.push_back(symbol);
      // Any symbol that is not a structure ends the nesting. The children array is created at
      // once, so a structure without members has an empty list.
      structure = name.role == NameRole::Structure ? &result.back() : nullptr;
      if (structure != nullptr)
        (*structure)["children"] = json::array();
    }
  }
  // The segments a document selects.
  LineRules rules = rulesOf(analysis);
  LineIndex lines(text);
  for (std::size_t number = 0; number < lines.lineCount(); ++number) {
    std::string_view line = lines.line(text, number);
    Fields fields = splitFields(line, rules);
    // Folded, so that CODE and code are both listed, and under the same lower-case name.
    std::string mnemonic =
        lower(line.substr(fields.mnemonic.begin, fields.mnemonic.end - fields.mnemonic.begin));
    if (mnemonic != "code" && mnemonic != "data" && mnemonic != "bss")
      continue;
    auto line0 = static_cast<std::uint32_t>(number);
    result.push_back({{"name", mnemonic},
                      {"kind", 3}, // namespace
                      {"detail", "segment"},
                      {"range", rangeJson(line0, 0, unitColumn(line, line.size()))},
                      {"selectionRange", rangeJson(line0, unitColumn(line, fields.mnemonic.begin),
                                                   unitColumn(line, fields.mnemonic.end))}});
  }
  return result;
}

// Appends to result instead of replacing it, so one list can gather the symbols of several
// analyses.
void Features::workspaceSymbols(const Analysis& analysis, const std::string& query, json& result) {
  TextCache texts(analysis);
  const std::string wanted = lower(query);
  for (const NameAt& name : analysis.names) {
    if (name.role == NameRole::Use || name.role == NameRole::MacroUse ||
        name.role == NameRole::Include)
      continue;
    // Matches the query anywhere in the name without regard to case; an empty query matches every
    // definition.
    if (!wanted.empty() && lower(name.name).find(wanted) == std::string::npos)
      continue;
    // Must use the same symbol kinds as documentSymbols. Uses and includes are already skipped, so
    // the last value, 12, is left for labels.
    int kind = name.role == NameRole::Macro       ? 6
               : name.role == NameRole::Structure ? 23
               : name.role == NameRole::Field     ? 8
               : name.role == NameRole::Constant  ? 14
               : name.role == NameRole::Variable  ? 13
                                                  : 12;
    result.push_back(
        {{"name", name.name}, {"kind", kind}, {"location", locationOf(texts, name.at)}});
    // The limit counts what result held before this call too, so it bounds the whole list and not
    // the share of one analysis.
    if (result.size() >= 1000)
      return;
  }
}

// Chooses the offer by the field the cursor is in: nothing in the label, opcodes and macros in the
// mnemonic, parameters and defined names after it. The lists are complete, so the editor can
// narrow them itself while the user types.
json Features::completion(const Analysis& analysis, const std::string& path,
                          const std::string& text, Position at) {
  (void)path;
  LineRules rules = rulesOf(analysis);
  Cursor cursor = cursorAt(text, at, rules);
  json items = json::array();
  const Fields& fields = cursor.fields;
  // The position right after the last character still belongs to the field, since that is where
  // the cursor stands while a word is typed.
  const bool inLabel = !fields.label.empty() && cursor.byte <= fields.label.end;
  // In " lda" with the cursor at byte 4 the mnemonic ends at 4, so opcodes are offered; one space
  // further on, names are. An empty mnemonic counts only when there is no operand either, as on a
  // blank indented line.
  const bool inMnemonic =
      !inLabel &&
      (fields.mnemonic.empty() ? fields.operand.empty() : cursor.byte <= fields.mnemonic.end);
  // A label is a new name for the user to choose, so there is nothing to suggest.
  if (cursor.byte == 0 || inLabel)
    return {{"isIncomplete", false}, {"items", items}};
  if (inMnemonic) {
    auto addRows = [&](std::span<const OpcodeEntry> rows) {
      for (const OpcodeEntry& row : rows) {
        bool instruction = isInstruction(row);
        // Instructions the processor lacks are left out, while directives stay for every
        // processor.
        if (instruction && !availableOn(row, analysis.processor))
          continue;
        const char* summary = instruction ? nullptr : directiveSummary(row.name);
        json item = {{"label", row.name},
                     {"kind", 14}, // keyword
                     {"detail", instruction ? "instruction" : "directive"}};
        if (summary != nullptr)
          item["documentation"] = summary;
        items.push_back(item);
      }
    };
    addRows(namedOpcodeRows());
    if (analysis.program.motorola)
      addRows(classicOpcodeRows());
    if (analysis.processor == Processor::HD6301)
      addRows(hd6301OpcodeRows());
    for (const auto& [name, value] : analysis.values)
      if (value.macro)
        items.push_back({{"label", name}, {"kind", 3}, {"detail", "macro"}}); // function
    return {{"isIncomplete", false}, {"items", items}};
  }
  // Names already in the list. Parameters go in first, so a program name with the same spelling
  // does not appear a second time.
  std::set<std::string> offered;
  if (std::optional<MacroBlock> block =
          macroAround(text, at.line, rules, analysis.program.motorola))
    for (const std::string& parameter : block->parameters)
      if (offered.insert(parameter).second)
        items.push_back({{"label", parameter}, {"kind", 6}, {"detail", "macro parameter"}});
  for (const auto& [name, places] : analysis.definitions) {
    // Relies on each list in definitions holding at least one place.
    const NameAt& first = analysis.names[places.front()];
    // Macros are skipped because they stand in the mnemonic field, where the branch above offers
    // them.
    if (first.role == NameRole::Macro || !offered.insert(name).second)
      continue;
    // Completion kinds are numbered differently from symbol kinds: here 21 is a constant, 5 a
    // field and 6 a variable, whereas 6 in documentSymbols is a method.
    json item = {{"label", name},
                 {"kind", first.role == NameRole::Constant ? 21
                          : first.role == NameRole::Field  ? 5
                                                           : 6},
                 {"detail", roleName(first.role)}};
    auto value = analysis.values.find(name);
    if (value != analysis.values.end() && value->second.defined)
      item["detail"] = std::string(roleName(first.role)) + " " + valueText(value->second.value);
    items.push_back(item);
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json Features::signatureHelp(const Analysis& analysis, const std::string& path,
                             const std::string& text, Position at) {
  (void)path;
  LineRules rules = rulesOf(analysis);
  Cursor cursor = cursorAt(text, at, rules);
  std::string_view mnemonic = cursor.mnemonic();
  // Help starts only after the mnemonic's end; up to there completion is at work.
  if (mnemonic.empty() || cursor.byte <= cursor.fields.mnemonic.end)
    return nullptr;
  const NameAt* definition = definitionOf(analysis, mnemonic);
  if (definition == nullptr || definition->role != NameRole::Macro)
    return nullptr;
  std::optional<MacroBlock> block = macroAt(analysis, definition->at, rules);
  if (!block)
    return nullptr;
  std::string label = macroSignature(*block);
  json parameters = json::array();
  // Offsets into the label, with the end excluded. For "move from, to" the first parameter starts
  // at 4 + 1 = 5 and covers 5 to 9; the next starts at 5 + 4 + 2 = 11 and covers 11 to 13.
  std::size_t offset = block->name.size() + 1;
  for (const std::string& parameter : block->parameters) {
    parameters.push_back({{"label", {offset, offset + parameter.size()}}});
    offset += parameter.size() + 2;
  }
  // The number of commas before the cursor is the 0-based index of the active parameter: after
  // "move 5," it is 1, the second one.
  std::size_t commas = 0;
  for (std::size_t i = cursor.fields.mnemonic.end; i < cursor.byte && i < cursor.line.size(); ++i)
    commas += cursor.line[i] == ',' ? 1 : 0;
  return {{"signatures", json::array({{{"label", label}, {"parameters", parameters}}})},
          {"activeSignature", 0},
          {"activeParameter", commas}};
}

// Unlike keyOf, this does not fall back on the word as written: the run must have met a name at
// this very place, and the name must have a definition. Words in comments and plain opcodes are
// thus refused.
json Features::prepareRename(const Analysis& analysis, const std::string& path,
                             const std::string& text, Position at) {
  Cursor cursor = cursorAt(text, at, rulesOf(analysis));
  if (cursor.word.empty())
    return nullptr;
  std::optional<std::size_t> entry =
      analysis.nameAt(path, cursor.number, static_cast<std::uint32_t>(cursor.word.begin) + 1);
  if (!entry || definitionOf(analysis, analysis.names[*entry].name) == nullptr)
    return nullptr;
  return rangeJson(at.line, unitColumn(cursor.line, cursor.word.begin),
                   unitColumn(cursor.line, cursor.word.end));
}

// Returns the edits, or null with the reason in error; error is left untouched on success. The
// checks run first, so no partial set of edits is ever returned.
json Features::rename(const Analysis& analysis, const std::string& path, const std::string& text,
                      Position at, const std::string& newName, std::string& error) {
  if (prepareRename(analysis, path, text, at).is_null()) {
    error = "There is no label or macro here to rename.";
    return nullptr;
  }
  if (!isName(newName) || newName.size() > 31) {
    error = "\"" + newName +
            "\" is not a name (a letter, '.', '?' or '_', then letters, digits, "
            "'.', '?' and '_', at most 31 characters).";
    return nullptr;
  }
  // The new name is checked against opcodes by the program's own case rules, since a label or
  // macro named like a mnemonic could change how lines are read.
  if (rowOf(analysis, newName) != nullptr || definitionOf(analysis, newName) != nullptr) {
    error = "\"" + newName + "\" is already a mnemonic, a directive or a name of the program.";
    return nullptr;
  }
  // Resolved to the symbol table's name, so that renaming a local label touches only the places of
  // its own scope.
  Cursor cursor = cursorAt(text, at, rulesOf(analysis));
  TextCache texts(analysis);
  json changes = json::object();
  for (const NameAt* entry :
       placesOf(analysis, keyOf(analysis, path, cursor), analysis.program.motorola)) {
    json edit = {{"range", rangeOf(texts, entry->at)}, {"newText", newName}};
    // Edits are grouped by file. Indexing a new URI creates a null value, which the first
    // push_back turns into an array.
    changes[pathToUri(entry->at.file)].push_back(edit);
  }
  return {{"changes", changes}};
}

// The editor receives only numbers in the token data and looks them up here: a type is an index
// into tokenTypes, and modifier number i is bit i.
json Features::tokenLegend() {
  return {{"tokenTypes",
           {"function", "keyword", "macro", "number", "comment", "string", "parameter", "variable",
            "property", "operator"}},
          {"tokenModifiers", {"declaration", "readonly", "defaultLibrary"}}};
}

namespace {
// The enumerators are positions in tokenTypes of tokenLegend, so both lists must keep the same
// order and grow together.
enum TokenType {
  TokenFunction,
  TokenKeyword,
  TokenMacro,
  TokenNumber,
  TokenComment,
  TokenString,
  TokenParameter,
  TokenVariable,
  TokenProperty,
  TokenOperator
};
// Bits in the order of tokenModifiers, so they can be joined with |: a constant's definition gets
// 1 | 2 = 3.
constexpr int modifierDeclaration = 1;
constexpr int modifierReadonly = 2;
constexpr int modifierDefaultLibrary = 4;
} // namespace

// Encodes each token as five numbers: lines since the last token, start, length, type and
// modifiers. Since the positions are relative, the tokens must be emitted from top to bottom and
// from left to right.
json Features::semanticTokens(const Analysis& analysis, const std::string& path,
                              const std::string& text) {
  (void)path;
  LineRules rules = rulesOf(analysis);
  std::vector<MacroBlock> blocks = macroBlocks(text, rules, analysis.program.motorola);
  std::vector<std::uint32_t> data;
  std::uint32_t lastLine = 0;
  std::uint32_t lastStart = 0;
  LineIndex lines(text);
  // Moves only forward while the lines go by, so the blocks must be in the order of their lines.
  std::size_t blockAt = 0;
  for (std::size_t number = 0; number < lines.lineCount(); ++number) {
    std::string_view line = lines.line(text, number);
    while (blockAt < blocks.size() && blocks[blockAt].lastLine < number)
      ++blockAt;
    // Stays nullptr between macros, when the next block starts further down.
    const MacroBlock* block =
        blockAt < blocks.size() && blocks[blockAt].firstLine <= number ? &blocks[blockAt] : nullptr;
    // Does nothing for an empty span, so callers can pass fields the line may not have without
    // testing them.
    auto emit = [&](Span span, int type, int modifiers) {
      if (span.empty())
        return;
      auto line0 = static_cast<std::uint32_t>(number);
      std::uint32_t start = unitColumn(line, span.begin);
      // The difference of two converted columns and not of the bytes, so that non-ASCII text gets
      // its length in protocol units.
      std::uint32_t length = unitColumn(line, span.end) - start;
      data.push_back(line0 - lastLine);
      data.push_back(line0 == lastLine ? start - lastStart : start);
      data.push_back(length);
      data.push_back(static_cast<std::uint32_t>(type));
      data.push_back(static_cast<std::uint32_t>(modifiers));
      lastLine = line0;
      lastStart = start;
    };
    // Gives the type and modifiers of a name. Parameters come first, as they hide program names
    // within the body, but not on the opening line, which the callers treat separately. A name
    // without a definition is coloured as a plain variable.
    auto nameType = [&](std::string_view name) -> std::pair<int, int> {
      if (block != nullptr && number > block->firstLine &&
          std::find(block->parameters.begin(), block->parameters.end(), name) !=
              block->parameters.end())
        return {TokenParameter, 0};
      const NameAt* definition = definitionOf(analysis, name);
      if (definition == nullptr)
        return {TokenVariable, 0};
      switch (definition->role) {
      case NameRole::Macro:
        return {TokenMacro, 0};
      case NameRole::Field:
        return {TokenProperty, 0};
      case NameRole::Constant:
      case NameRole::Structure:
        // A structure's name is read-only like a constant, since it stands for the structure's
        // size.
        return {TokenVariable, modifierReadonly};
      case NameRole::Label:
        return {TokenFunction, 0};
      case NameRole::Variable:
      case NameRole::Use:
      case NameRole::MacroUse:
      case NameRole::Include:
        break;
      }
      return {TokenVariable, 0};
    };
    Fields fields = splitFields(line, rules);
    std::string_view mnemonic =
        line.substr(fields.mnemonic.begin, fields.mnemonic.end - fields.mnemonic.begin);
    if (!fields.label.empty()) {
      auto [type, modifiers] = nameType(line.substr(0, fields.label.end));
      // The label of the opening line is the macro's name, and is coloured so even when the run
      // has not yet seen this macro.
      if (block != nullptr && number == block->firstLine)
        type = TokenMacro;
      // A label written as a parameter is coloured as a function, because it defines a label where
      // the macro is expanded.
      emit(fields.label, type == TokenParameter ? TokenFunction : type,
           modifiers | modifierDeclaration);
    }
    if (!fields.mnemonic.empty()) {
      // A macro is preferred to an opcode of the same name, as in hover and in the line rules.
      auto value = analysis.values.find(std::string(mnemonic));
      if (value != analysis.values.end() && value->second.macro)
        emit(fields.mnemonic, TokenMacro, 0);
      else if (const OpcodeEntry* row = rowOf(analysis, mnemonic))
        emit(fields.mnemonic, TokenKeyword, isInstruction(*row) ? 0 : modifierDefaultLibrary);
      else if (mnemonic == "=")
        emit(fields.mnemonic, TokenOperator, 0);
    }
    for (const Piece& piece : operandPieces(line, fields.operand)) {
      switch (piece.kind) {
      case PieceKind::Name: {
        std::string_view name = line.substr(piece.span.begin, piece.span.end - piece.span.begin);
        // On the opening line the operand names are the parameters being declared, so they are not
        // looked up among the program's names.
        if (block != nullptr && number == block->firstLine) {
          emit(piece.span, TokenParameter, modifierDeclaration);
          break;
        }
        auto [type, modifiers] = nameType(name);
        emit(piece.span, type, modifiers);
        break;
      }
      case PieceKind::Number:
        emit(piece.span, TokenNumber, 0);
        break;
      case PieceKind::String:
        emit(piece.span, TokenString, 0);
        break;
      case PieceKind::Operator:
        emit(piece.span, TokenOperator, 0);
        break;
      }
    }
    // Emitted last because the comment ends the line, and tokens must not go backwards.
    emit(fields.comment, TokenComment, 0);
  }
  return {{"data", data}};
}

} // namespace zelk::lsp
