#pragma once

// The directives of sources laid out in sections (--dialect=crasm): sections that scope local
// labels, reserved bytes with a fill, alignment to even or odd addresses, listing switches by
// word, bare include names, and a line that fails on purpose.

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// code (argument 0) and dummy (1): a new section, whose local labels are its own; in a dummy
/// section statements define labels and advance the location counter, placing no bytes.
ErrorCode sectionDirective(Assembler& as, std::uint16_t argument);
/// ds count[,fill]: count bytes of fill (0 by default); in a dummy section they are reserved.
ErrorCode filledSpace(Assembler& as, std::uint16_t argument);
/// align even|odd: a zero byte where the location counter is not already so.
ErrorCode alignParity(Assembler& as, std::uint16_t argument);
/// list (argument 1) on|off switches the listing as list and nolist do; clist, ilist and mlist
/// (argument 0) take on|off and change nothing that ZELK lists.
ErrorCode switchByWord(Assembler& as, std::uint16_t argument);
/// output scode|hex: the format comes from the command line; the word is checked.
ErrorCode outputFormat(Assembler& as, std::uint16_t argument);
/// page: a new page; page columns,rows: the page's size, which the command line sets here.
ErrorCode pageBySize(Assembler& as, std::uint16_t argument);
/// include name: the file named without quotes, to the next blank or comment.
ErrorCode bareInclude(Assembler& as, std::uint16_t argument);
/// fail message: an error that shows the message.
ErrorCode failDirective(Assembler& as, std::uint16_t argument);

} // namespace zelk
