#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelk {

// A build with ZELK_REFERENCE_PATHS takes the general path alone; one with ZELK_PATH_SWITCH lets
// each run choose (the tests and the fuzz target run each case both ways), where every other
// build takes the shortcuts without asking at run time; one with ZELK_PATH_STATS counts the
// paths that statements and operands take.
#if defined(ZELK_REFERENCE_PATHS)
inline constexpr bool referencePathsBuild = true;
#else
inline constexpr bool referencePathsBuild = false;
#endif
#if defined(ZELK_PATH_SWITCH)
inline constexpr bool pathSwitchBuild = true;
#else
inline constexpr bool pathSwitchBuild = false;
#endif
#if defined(ZELK_PATH_STATS)
inline constexpr bool pathStatsBuild = true;
#else
inline constexpr bool pathStatsBuild = false;
#endif

/// Which paths a run takes: the shortcuts where they apply, or the general path alone (the
/// reader, the lexer's scan, the automaton, the statement loop and the listing as documented),
/// which is the reference every shortcut must agree with byte for byte.
enum class Paths : std::uint8_t { Shortcuts, Reference };

/// The paths of this build when nothing asks for another.
inline constexpr Paths defaultPaths = referencePathsBuild ? Paths::Reference : Paths::Shortcuts;

/// The ways a statement goes from its first token to its row, counted with ZELK_PATH_STATS.
enum class StatementPath : std::uint8_t {
  Equate,         ///< `name equ operand`: the equ row taken without a mnemonic search
  EmptyLine,      ///< an empty or comment line that is not listed, passed over by the lexer
  EmptyStatement, ///< the second token of a line end, not listed, passed over by the loop
  General,        ///< the label and mnemonic fields by the general scan
};
inline constexpr std::size_t statementPathCount = 4;

/// The ways an operand is parsed, counted with ZELK_PATH_STATS.
enum class OperandPath : std::uint8_t {
  DirectShort, ///< one or two atoms and an operator, evaluated straight
  Direct,      ///< a longer simple expression or list, evaluated from its steps
  Automaton,   ///< the automaton
};
inline constexpr std::size_t operandPathCount = 3;

/// The run's choice of paths, and the counts of the paths taken.
struct PathState {
  Paths paths = defaultPaths;
  std::array<std::uint64_t, statementPathCount> statements{}; ///< by StatementPath
  std::array<std::uint64_t, operandPathCount> operands{};     ///< by OperandPath

  /// Whether the shortcuts are taken: every dispatch point asks this. Without ZELK_PATH_SWITCH
  /// the answer is the build's, known when the program is compiled.
  bool shortcuts() const {
    if constexpr (pathSwitchBuild)
      return paths == Paths::Shortcuts;
    else
      return defaultPaths == Paths::Shortcuts;
  }
  /// Counts a statement that took path (only with ZELK_PATH_STATS).
  void count(StatementPath path) {
    if constexpr (pathStatsBuild)
      ++statements[static_cast<std::size_t>(path)];
  }
  /// Counts an operand that took path (only with ZELK_PATH_STATS).
  void count(OperandPath path) {
    if constexpr (pathStatsBuild)
      ++operands[static_cast<std::size_t>(path)];
  }
};

} // namespace zelk
