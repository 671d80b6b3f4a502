#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// nolist (0), list (1), page (2) and title (3).
ErrorCode listingControl(Assembler& as, std::uint16_t argument);
/// nam, name and ttl (argument 1), opt and spc (0), in the classic layout: the rest of the line,
/// taken as written, becomes the page header's caption, or is ignored.
ErrorCode headingDirective(Assembler& as, std::uint16_t setsTitle);
/// "listing on" and "listing off", as list and nolist.
ErrorCode listingSwitch(Assembler& as, std::uint16_t argument);

} // namespace zelk
