#pragma once

#include "core/handler.h"
#include "frontend/tokens.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zelk {

struct Assembler;

/// Whether a row's statement may, must or must not have a label.
enum class LabelRule : std::uint8_t {
  Forbidden = 0, ///< a label is an error
  Allowed = 1,   ///< a label is defined at the statement's address
  Required = 2,  ///< the handler defines the label itself
};

/// One row of the instruction table: a mnemonic or a directive.
struct OpcodeEntry {
  const char* name;         ///< lower-case name; the last row has none
  Token operandKind;        ///< grammar start, or Token::Error for no parse
  LabelRule labelRule;      ///< whether the statement has a label
  std::uint8_t conditional; ///< 1 for if, else, endif
  std::uint8_t cycles;      ///< base cycles; 0 for directives; 255: the encoder sets them
  Handler handler;          ///< the row's work
  std::uint16_t argument;   ///< opcode or selector
};

/// The row named name under the run's opcode comparison, or nullptr.
const OpcodeEntry* findOpcode(const Assembler& as, const char* name);
/// The row named name (which holds no NUL) under the run's opcode comparison, or nullptr.
const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name);
/// The same, given also the first eight characters of name as a word, character i at bits 8i
/// and zero above the name's end.
const OpcodeEntry* findOpcode(const Assembler& as, std::string_view name, std::uint64_t word);
/// The nameless row of `label = expression`.
const OpcodeEntry& assignmentRow();
/// The row of the equ directive, the commonest mnemonic after a label.
const OpcodeEntry& equateRow();
/// The row of equ in the run's dialect: ZELK's, or one that defines a variable.
const OpcodeEntry& dialectEquateRow(const Assembler& as);
/// Every named row, in ascending order of name.
std::span<const OpcodeEntry> namedOpcodeRows();
/// The rows of the classic Motorola layout's own directives, in ascending order of name.
std::span<const OpcodeEntry> classicOpcodeRows();
/// The rows of the mnemonics only the HD6301 has, in ascending order of name.
std::span<const OpcodeEntry> hd6301OpcodeRows();

} // namespace zelk
