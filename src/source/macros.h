#pragma once

#include "core/error_code.h"
#include "source/input_stack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct Assembler;

/// A repeat block to expand: its name in messages, its body (whole lines), how it repeats.
struct RepeatBlock {
  std::string name;                        ///< rept, irp or while
  std::shared_ptr<const std::string> body; ///< the lines of one round (a while's test last)
  RepeatKind kind = RepeatKind::Counted;   ///< counted rounds, or while a condition holds
  std::uint32_t rounds = 0;                ///< counted: the rounds
  std::vector<std::string> values;         ///< irp: the argument of each round
  std::uint32_t bodyLines = 0;             ///< the lines of one round
  std::string sourceFile;                  ///< the file the block was read from, if any
  std::vector<std::uint32_t> sourceLines;  ///< the line there of each line of the body
};

/// exitm: pops the top macro frame, and when it is a repeat block the blocks around it up to
/// and with the expansion they stand in.
ErrorCode endMacroExpansion(Assembler& as, std::uint16_t argument);
/// The lines that the expansions of a pass may deliver with the extensions (the rounds of
/// repeat blocks and the macros they invoke), so that nested blocks cannot keep a run busy.
inline constexpr std::uint64_t maxExpandedLines = 262144;
/// Counts rounds rounds of bodyLines lines against maxExpandedLines; false after the error
/// that the limit is passed (said once a pass).
bool withinExpansionLimit(Assembler& as, std::uint64_t rounds, std::uint32_t bodyLines);
/// Pushes the frame of a repeat block (its body not empty) and starts its first round.
void pushRepeatFrame(Assembler& as, const RepeatBlock& block);
/// For the top frame, a repeat block: at the end of its body, starts its next round, or pops it
/// when it has none and returns true.
bool repeatEnds(Assembler& as);
/// Starts another round of the top frame, a while block at its test line.
void repeatAgain(Assembler& as);
/// Starts an expansion of the macro with the rest of the raw line as its arguments.
void invokeMacro(Assembler& as, const std::string& name, std::shared_ptr<const std::string> body);
/// The name a macro is known by: name itself, or in the classic layout name folded to lower
/// case into buffer, which has room for it (an identifier of at most 31 characters).
std::string_view macroKey(const Assembler& as, std::string_view name, char* buffer);
/// Whether the definition of the macro known by key has been read in this pass (pass 2 of the
/// classic layout keeps count).
bool definedInPass(const Assembler& as, std::string_view key);
/// Fills lineBuffer with the next line of the top macro frame; true when the body ended and
/// the frame was popped (the line then belongs to the frame underneath).
bool expandMacroLine(Assembler& as);

} // namespace zelk
