#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelk {

/// The warnings ZELK can give. Each has a name that turns it on (-Wname) or off (-Wno-name)
/// alone; add a warning by adding an enumerator and its row in warningTable.
enum class Warning : std::uint8_t {
  MacroComment,     ///< a comment after a macro call joined its last argument
  ReserveBelowCode, ///< rmb/ds wrote zeros below the code it precedes
  UnusedLabel,      ///< a label defined and never used
  ShortenedJump,    ///< jmp/jsr assembled as bra/bsr
  Truncated,        ///< a value cut to fit a byte
  LaterName,        ///< a condition named what is defined further down
};

/// A warning's name and whether -W alone turns it on (the others need -W=all or their name).
struct WarningRow {
  Warning warning;
  std::string_view name;
  bool inDefaultSet;
  std::string_view summary; ///< what it reports, for --help
};

inline constexpr WarningRow warningTable[] = {
    // clang-format off
    {Warning::MacroComment,     "macro-comment",      true,  "a comment after a macro call joined its last argument"},
    {Warning::ReserveBelowCode, "reserve-below-code", true,  "rmb/ds writes zeros below the code that follows it"},
    {Warning::UnusedLabel,      "unused-label",       true,  "a label defined and never used"},
    {Warning::ShortenedJump,    "shortened-jump",     false, "jmp/jsr assembled as bra/bsr (-W=all)"},
    {Warning::Truncated,        "truncated",          true,  "a value cut to fit a byte"},
    {Warning::LaterName,        "later-name",         true,  "a condition names what is defined further down (0 there)"},
    // clang-format on
};

inline constexpr std::size_t warningCount = std::size(warningTable);

constexpr bool warningTableInOrder() {
  for (std::size_t i = 0; i < warningCount; ++i)
    if (static_cast<std::size_t>(warningTable[i].warning) != i)
      return false;
  return true;
}
static_assert(warningTableInOrder(), "one row per warning, in the enumerators' order");

/// The row of a warning.
constexpr const WarningRow& warningRow(Warning warning) {
  return warningTable[static_cast<std::size_t>(warning)];
}

/// Which warnings a run gives (none unless asked for), and whether they count as errors.
struct WarningSettings {
  std::uint32_t enabled = 0; ///< a bit per Warning
  bool asErrors = false;     ///< --warnings=error

  bool on(Warning warning) const { return (enabled >> static_cast<unsigned>(warning) & 1u) != 0; }
  void set(Warning warning, bool wanted) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(warning);
    enabled = wanted ? enabled | bit : enabled & ~bit;
  }
  bool any() const { return enabled != 0; }
};

static_assert(warningCount <= 32, "the warnings fit the bits of WarningSettings::enabled");

} // namespace zelk
