#pragma once

#include "host/host.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// Counts a line written to the listing and writes a page break and header when due.
void countListingLine(Assembler& as);
/// Whether the next countListingLine starts a page: writes a page break and header.
bool countStartsPage(const Assembler& as);
/// Counts a line as countListingLine does when that starts no page, and returns true; returns
/// false, counting nothing, when it would.
bool countLineWithinPage(Assembler& as);
/// Writes a line of dashes with caption centred in it (not counted).
void writeCaptionRule(Assembler& as, const char* caption);
/// Lists the statement just assembled.
void listStatementLine(Assembler& as);
/// Lists a line of a structure definition, with offset as its value when withValue.
void listStructLine(Assembler& as, bool withValue, std::uint16_t offset);
/// Writes text to the listing.
void writeListing(Assembler& as, const char* text);
/// Formats like printf and writes the result to the listing.
void printListing(Assembler& as, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);

} // namespace zelk
