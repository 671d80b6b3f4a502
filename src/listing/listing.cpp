#include "listing/listing.h"

#include "driver/assembler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace zelk {

namespace {

constexpr char dashes[] = "------------------------------------------------------------------------"
                          "----------------------------"
                          "------------------------------------------------------------------------"
                          "----------------------------";
static_assert(sizeof dashes - 1 == 200);

void writePageHeader(Assembler& as) {
  int width = as.options.pageWidth;
  auto titleLength = static_cast<int>(std::strlen(programTitle));
  if (width <= 90) {
    printListing(as, "%s%*sPage %4d\n", programTitle, width - titleLength - 10, "",
                 as.run.pageNumber);
  } else {
    auto copyrightLength = static_cast<int>(std::strlen(copyrightText));
    printListing(as, "%s  %s%*sPage %4d\n", programTitle, copyrightText,
                 width - titleLength - copyrightLength - 12, "", as.run.pageNumber);
  }
  writeCaptionRule(as, as.run.subtitle.c_str());
  writeListing(as, "\n");
}

} // namespace

void writeListing(Assembler& as, const char* text) {
  if (as.run.listing != nullptr)
    as.run.listing->write(text, std::strlen(text));
}

void printListing(Assembler& as, const char* format, ...) {
  if (as.run.listing == nullptr)
    return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0)
    return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    as.run.listing->write(buffer, static_cast<std::size_t>(length));
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  as.run.listing->write(text.data(), static_cast<std::size_t>(length));
}

void countListingLine(Assembler& as) {
  RunState& run = as.run;
  run.listingUsed = true;
  if (run.pageLine != -1) {
    int pageLength = as.options.pageLength;
    if (pageLength == 0)
      return;
    int counted = run.pageLine++;
    if (counted < pageLength - 4)
      return;
  }
  run.pageLine = 0;
  ++run.pageNumber;
  if (run.pageNumber != 1)
    writeListing(as, "\f");
  writePageHeader(as);
}

void writeCaptionRule(Assembler& as, const char* caption) {
  int width = as.options.pageWidth;
  auto length = static_cast<int>(std::strlen(caption));
  if (length == 0) {
    printListing(as, "%.*s\n", width, dashes);
    return;
  }
  // A caption too long for its dashes is cut, so that the line keeps to the page width.
  length = std::min(length, width - 3);
  int room = width - length - 3;
  printListing(as, "%.*s %.*s %.*s\n", room / 2, dashes, length, caption, (room + 1) / 2, dashes);
}

void listStatementLine(Assembler& as) { as.statement.listThisLine = false; }

void listStructLine(Assembler& as, bool withValue, std::uint16_t offset) {
  (void)as;
  (void)withValue;
  (void)offset;
}

} // namespace zelk
