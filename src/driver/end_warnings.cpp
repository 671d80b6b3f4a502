#include "driver/end_warnings.h"

#include "core/assembler.h"
#include "core/diagnostics.h"

#include <algorithm>

namespace zelk {

namespace {

using ReservedZeros = WarningMemory::ReservedZeros;

bool reserved(const std::vector<ReservedZeros>& ranges, std::uint32_t address) {
  return std::any_of(ranges.begin(), ranges.end(), [address](const ReservedZeros& range) {
    return address >= range.start && address - range.start < range.count;
  });
}

// The lowest address that received a byte other than the zeros of rmb or ds; 65536 for none.
std::uint32_t lowestCode(const Assembler& as, const std::vector<ReservedZeros>& ranges) {
  for (std::uint32_t at = as.image.firstUsed(0, 65536); at < 65536;
       at = as.image.firstUsed(at + 1, 65536))
    if (!reserved(ranges, at))
      return at;
  return 65536;
}

// Zeros written below every other byte make the object begin at them: a binary image grows by
// the distance to the code, and S-records or Intel hex carry them too.
void warnReservedBelowCode(Assembler& as) {
  const std::vector<ReservedZeros>& ranges = as.diagnostics.warnings.reservedZeros;
  if (ranges.empty())
    return;
  const std::uint32_t code = lowestCode(as, ranges);
  if (code == 65536)
    return;
  for (const ReservedZeros& range : ranges)
    if (range.start < code)
      reportWarningAt(as, Warning::ReserveBelowCode,
                      formatText("reserving %u byte%s writes zeros at $%04x, below the code at "
                                 "$%04x, and the object holds them; reserve RAM in the bss "
                                 "segment",
                                 range.count, range.count == 1 ? "" : "s", range.start, code),
                      range.place);
}

void warnUnusedLabels(Assembler& as) {
  const WarningMemory& memory = as.diagnostics.warnings;
  for (const auto& [name, place] : memory.labels)
    if (memory.usedNames.count(name) == 0)
      reportWarningAt(as, Warning::UnusedLabel,
                      formatText("label '%s' defined and never used", name.c_str()), place);
}

} // namespace

void warnAtEndOfPassTwo(Assembler& as) {
  if (!as.options.warnings.any())
    return;
  warnReservedBelowCode(as);
  warnUnusedLabels(as);
}

} // namespace zelk
