#pragma once

#include "core/name_observer.h"

#include <string_view>

namespace zelk {

struct Assembler;

/// Tells the run's name observer (which the caller has checked is there) that pass 1 met name
/// in role at the current statement; at is the name's first character in the line buffer, or
/// nullptr when it is not known, and written the name as the source writes it when that differs
/// (a local label without its scope). Nothing is told in pass 2, or before the input has begun.
[[gnu::cold, gnu::noinline]] void noteName(Assembler& as, NameRole role, std::string_view name,
                                           const char* at, std::string_view written = {});

} // namespace zelk
