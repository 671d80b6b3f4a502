#include "listing/listing.h"

#include "driver/assembler.h"

namespace zelk {

void countListingLine(Assembler& as) { as.run.listingUsed = true; }

void writeCaptionRule(Assembler& as, const char* caption) {
  (void)as;
  (void)caption;
}

void listStatementLine(Assembler& as) { as.statement.listThisLine = false; }

void listStructLine(Assembler& as, bool withValue, std::uint16_t offset) {
  (void)as;
  (void)withValue;
  (void)offset;
}

void writeListing(Assembler& as, const char* text) { (void)as, (void)text; }

void printListing(Assembler& as, const char* format, ...) { (void)as, (void)format; }

} // namespace zelk
