#pragma once

#include "lsp/analysis.h"
#include "lsp/source_lines.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace zelk {
struct Assembler;
struct OpcodeEntry;
} // namespace zelk

namespace zelk::lsp {

/// A position in a document as the protocol gives it: 0-based line and UTF-16 column.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

/// The questions an editor asks about a document of an analysed program. Each answer is the
/// protocol's JSON result (null where there is nothing to show).
class Features {
public:
  Features();
  ~Features();
  Features(const Features&) = delete;
  Features& operator=(const Features&) = delete;

  /// Hover: a name's value and definition, an instruction's forms, a macro, a directive.
  nlohmann::json hover(const Analysis& analysis, const std::string& path, const std::string& text,
                       Position at);
  /// Go to definition: of a name, or the file an include names.
  nlohmann::json definition(const Analysis& analysis, const std::string& path,
                            const std::string& text, Position at);
  /// Every place of the name at the position, its definitions too when asked.
  nlohmann::json references(const Analysis& analysis, const std::string& path,
                            const std::string& text, Position at, bool withDefinition);
  /// The outline of a document: labels, equates, macros, structures with their fields, segments.
  nlohmann::json documentSymbols(const Analysis& analysis, const std::string& path,
                                 const std::string& text);
  /// The definitions of an analysis whose names hold query (ignoring case), added to result.
  void workspaceSymbols(const Analysis& analysis, const std::string& query, nlohmann::json& result);
  /// Completion: mnemonics, directives and macros in the mnemonic field; names in operands.
  nlohmann::json completion(const Analysis& analysis, const std::string& path,
                            const std::string& text, Position at);
  /// The parameters of the macro invoked on the line.
  nlohmann::json signatureHelp(const Analysis& analysis, const std::string& path,
                               const std::string& text, Position at);
  /// The range of the name that a rename at the position would change, or null.
  nlohmann::json prepareRename(const Analysis& analysis, const std::string& path,
                               const std::string& text, Position at);
  /// The edits that rename the name at the position in every file of the program; an error text
  /// in error when it cannot be renamed.
  nlohmann::json rename(const Analysis& analysis, const std::string& path, const std::string& text,
                        Position at, const std::string& newName, std::string& error);
  /// The semantic tokens of a document, encoded as the protocol's relative integers.
  nlohmann::json semanticTokens(const Analysis& analysis, const std::string& path,
                                const std::string& text);

  /// The legend of the semantic tokens: their types and modifiers.
  static nlohmann::json tokenLegend();

private:
  /// The row of the instruction or directive name under the analysis's rules, or nullptr.
  const OpcodeEntry* rowOf(const Analysis& analysis, std::string_view name);
  LineRules rulesOf(const Analysis& analysis);

  std::unique_ptr<Assembler> lookup_; ///< a run whose options decide how mnemonics are found
};

} // namespace zelk::lsp
