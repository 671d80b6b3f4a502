#include "listing/listing.h"

#include "core/assembler.h"
#include "image/hex_pairs.h"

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
constexpr int maxDashes = 200;
static_assert(sizeof dashes - 1 == maxDashes);

// The cycle count of a statement whose count is too large to show.
constexpr std::uint16_t tooManyCycles = 99;

// The length of the text in lineBuffer, which always holds a terminating NUL.
std::size_t lineLength(const Assembler& as) {
  const char* line = as.input.lineBuffer;
  const void* end = std::memchr(line, '\0', sizeof as.input.lineBuffer);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - line)
                        : sizeof as.input.lineBuffer;
}

// A listed line, put together on the stack and written to the listing in one piece.
class ListingLine {
public:
  void character(char c) {
    if (length_ < sizeof text_)
      text_[length_++] = c;
  }

  void text(const char* data, std::size_t size) {
    size = std::min(size, sizeof text_ - length_);
    std::memcpy(text_ + length_, data, size);
    length_ += size;
  }

  void text(const char* data) { text(data, std::strlen(data)); }

  void blanks(int count) {
    if (count <= 0)
      return;
    auto size = static_cast<std::size_t>(count);
    if (size <= blankRun && length_ + blankRun <= sizeof text_) {
      // A whole run of blanks at once, of which size are kept: the fields of a line's start.
      std::memset(text_ + length_, ' ', blankRun);
      length_ += size;
      return;
    }
    size = std::min(size, sizeof text_ - length_);
    std::memset(text_ + length_, ' ', size);
    length_ += size;
  }

  void hex(std::uint32_t value, int digits) {
    if (digits % 2 != 0 || length_ + static_cast<std::size_t>(digits) > sizeof text_) {
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        character("0123456789abcdef"[(value >> shift) & 0xf]);
      return;
    }
    // A byte's two digits at a time.
    for (int shift = (digits - 2) * 4; shift >= 0; shift -= 8) {
      std::memcpy(text_ + length_, lowerHexPairs.digits + 2 * ((value >> shift) & 0xff), 2);
      length_ += 2;
    }
  }

  // The start of a value line, of fixed columns: the value of an equate or org (a value that
  // fits 16 bits, signed or not, shows as four digits, so that -1 reads ffff; any other shows all
  // 32 bits), the room a cycle count takes when they are shown, and the macro mark.
  void valueStart(const Assembler& as, std::int32_t shownValue, char mark) {
    auto shown = static_cast<std::uint32_t>(shownValue);
    if (shownValue >= -32768 && shownValue <= 65535)
      shown &= 0xffff;
    std::memset(text_, ' ', prefixRun);
    length_ = 0;
    hex(shown, shown > 0xffff ? 8 : 4);
    std::memcpy(text_ + length_, " =", 2);
    length_ = valueColumns + (as.options.showCycles ? cycleColumns : 0);
    text_[length_++] = mark;
  }

  // The address of the statement, shown when it placed bytes or carries a label.
  void address(const Assembler& as, bool bss) {
    const StatementState& statement = as.statement;
    if (statement.byteCount == 0 && statement.label.empty()) {
      blanks(7);
      return;
    }
    hex(as.location.locationCounter, 4);
    character(' ');
    character(bss ? '=' : ':');
    character(' ');
  }

  // Up to eight bytes from the image; a longer statement shows its first seven and "..".
  // Storage in the bss segment has no bytes to show.
  void bytes(const Assembler& as, bool bss) {
    int count = bss ? 0 : as.statement.byteCount;
    int shown = count > 8 ? 7 : count;
    std::uint16_t address = as.location.locationCounter;
    for (int i = 0; i < shown; ++i)
      hex(as.image.byteAt(static_cast<std::uint16_t>(address + i)), 2);
    if (count > 8)
      text("..");
    else
      blanks(2 * (8 - count));
  }

  void cycles(std::uint16_t cycleCount) {
    if (cycleCount == 0) {
      blanks(5);
      return;
    }
    if (cycleCount == tooManyCycles) {
      text(" [  ]");
      return;
    }
    // As " [%2d]" writes it.
    char digits[6];
    std::size_t count = 0;
    unsigned number = cycleCount;
    do {
      digits[sizeof digits - 1 - count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    text(" [");
    if (count < 2)
      character(' ');
    text(digits + sizeof digits - count, count);
    character(']');
  }

  // Lines without a cycle count keep their text in the same column as those with one.
  void cyclePadding(const Assembler& as) {
    if (as.options.showCycles)
      blanks(5);
  }

  // The line text, of the length cutSourceText left.
  void sourceText(const Assembler& as, std::size_t length) { text(as.input.lineBuffer, length); }

  void writeTo(Assembler& as) const {
    if (as.run.listing != nullptr)
      as.run.listing->write(text_, length_);
  }

private:
  // The longest run of blanks set at once.
  static constexpr std::size_t blankRun = 24;
  // The columns of the fields at a line's start.
  static constexpr std::size_t addressColumns = 7;
  static constexpr std::size_t byteColumns = 16;
  static constexpr std::size_t cycleColumns = 5;
  static constexpr std::size_t valueColumns = addressColumns + byteColumns;
  // Blanks set at once under the fields at a line's start, which they cover.
  static constexpr std::size_t prefixRun = 32;
  static_assert(valueColumns + cycleColumns + 1 <= prefixRun);
  // Room for the widest prefix and a whole line buffer.
  char text_[512];
  std::size_t length_ = 0;
};

// The length of the line text that a listed line keeps, its line end included, and whether
// the text is cut to keep to the page width (the kept part then ends before the line end).
struct KeptText {
  std::size_t length;
  bool cut;
};

KeptText keptSourceText(const Assembler& as) {
  const std::size_t length = lineLength(as);
  int room = as.options.pageWidth - as.options.textColumn;
  if (room < 0 || static_cast<std::size_t>(room) + 2 > sizeof as.input.lineBuffer)
    return {length, false};
  auto keep = static_cast<std::size_t>(room);
  if (length <= keep)
    return {length, false};
  return {keep, true};
}

// Cuts the line text so that a listed line keeps to the page width, and returns the length
// of what is left. The cut is made in lineBuffer itself.
std::size_t cutSourceText(Assembler& as) {
  const KeptText kept = keptSourceText(as);
  if (!kept.cut)
    return kept.length;
  as.input.lineBuffer[kept.length] = '\n';
  as.input.lineBuffer[kept.length + 1] = '\0';
  return kept.length + 1;
}

// As "%*d" writes a number that is not negative.
void decimal(ListingLine& line, unsigned number, std::size_t width) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  for (std::size_t i = count; i < width; ++i)
    line.character(' ');
  line.text(digits + sizeof digits - count, count);
}

// A header of a page of the usual widths, where the title and the page number have a gap
// between them, put together by hand: formatted with printf it cost more than a page of
// symbols. Returns false, having written nothing, for any other header.
bool writeUsualPageHeader(Assembler& as) {
  const int width = as.options.pageWidth;
  const bool wide = width > 90;
  const int gap = wide ? width - static_cast<int>(sizeof programTitle + sizeof copyrightText) - 10
                       : width - static_cast<int>(sizeof programTitle) - 9;
  if (gap < 0 || gap > 200 || as.run.pageNumber < 0)
    return false;
  ListingLine line;
  line.text(programTitle, sizeof programTitle - 1);
  if (wide) {
    line.text("  ", 2);
    line.text(copyrightText, sizeof copyrightText - 1);
  }
  line.blanks(gap);
  line.text("Page ", 5);
  decimal(line, static_cast<unsigned>(as.run.pageNumber), 4);
  line.character('\n');
  line.writeTo(as);
  return true;
}

void writePageHeader(Assembler& as) {
  if (as.paths.shortcuts() && writeUsualPageHeader(as)) {
    writeCaptionRule(as, as.run.subtitle.c_str());
    writeListing(as, "\n");
    return;
  }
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

bool countStartsPage(const Assembler& as) {
  const RunState& run = as.run;
  if (run.pageLine == -1)
    return true;
  int pageLength = as.options.pageLength;
  return pageLength != 0 && run.pageLine >= pageLength - 4;
}

bool countLineWithinPage(Assembler& as) {
  if (countStartsPage(as))
    return false;
  RunState& run = as.run;
  run.listingUsed = true;
  if (as.options.pageLength != 0)
    ++run.pageLine;
  return true;
}

void countListingLine(Assembler& as) {
  if (countLineWithinPage(as))
    return;
  RunState& run = as.run;
  run.listingUsed = true;
  run.pageLine = 0;
  ++run.pageNumber;
  if (run.pageNumber != 1)
    writeListing(as, "\f");
  writePageHeader(as);
}

// A line of width dashes (all 200 for a negative width, as printf's precision would).
static void writeDashes(Assembler& as, int width) {
  if (!as.paths.shortcuts() || width < 0 || width > maxDashes) {
    printListing(as, "%.*s\n", width, dashes);
    return;
  }
  ListingLine line;
  line.text(dashes, static_cast<std::size_t>(width));
  line.character('\n');
  line.writeTo(as);
}

void writeCaptionRule(Assembler& as, const char* caption) {
  int width = as.options.pageWidth;
  auto length = static_cast<int>(std::strlen(caption));
  if (length == 0) {
    writeDashes(as, width);
    return;
  }
  // A caption too long for its dashes is cut, so that the line keeps to the page width.
  length = std::min(length, width - 3);
  int room = width - length - 3;
  if (!as.paths.shortcuts() || length < 0 || room < 0 || width > maxDashes) {
    printListing(as, "%.*s %.*s %.*s\n", room / 2, dashes, length, caption, (room + 1) / 2, dashes);
    return;
  }
  // Put together by hand, as the printf above would: it heads every page.
  ListingLine line;
  line.text(dashes, static_cast<std::size_t>(room / 2));
  line.character(' ');
  line.text(caption, static_cast<std::size_t>(length));
  line.character(' ');
  line.text(dashes, static_cast<std::size_t>((room + 1) / 2));
  line.character('\n');
  line.writeTo(as);
}

void listStatementLine(Assembler& as) {
  StatementState& statement = as.statement;
  if (statement.fromMacro && !as.options.listMacros) {
    statement.listThisLine = false;
    return;
  }
  char mark = statement.fromMacro ? '>' : ' ';
  if (statement.valueLine && statement.listThisLine) {
    statement.listThisLine = false;
    const std::size_t length = cutSourceText(as);
    ListingLine line;
    line.valueStart(as, statement.shownValue, mark);
    line.sourceText(as, length);
    line.writeTo(as);
    countListingLine(as);
    return;
  }
  if (!statement.listThisLine)
    return;
  statement.listThisLine = false;
  // Space that is only reserved shows no bytes, as in the bss segment.
  bool bss = as.location.currentSegment == segment::bss || statement.reservedOnly;
  ListingLine line;
  line.address(as, bss);
  line.bytes(as, bss);
  if (as.options.showCycles)
    line.cycles(statement.cycleCount);
  line.character(mark);
  line.sourceText(as, cutSourceText(as));
  line.writeTo(as);
  countListingLine(as);
}

// A line of a structure is listed by the action of its rule, after the lexer has read the
// rule's lookahead, maybe a token out of place: the line is cut for the listing only, and stays
// whole in lineBuffer for the error that may follow.
void listStructLine(Assembler& as, bool withValue, std::uint16_t offset) {
  if (as.run.listingLevel <= 0)
    return;
  const KeptText kept = keptSourceText(as);
  ListingLine line;
  if (withValue) {
    line.hex(offset, 4);
    line.text(" =");
    line.blanks(18);
  } else {
    line.blanks(24);
  }
  line.cyclePadding(as);
  line.sourceText(as, kept.length);
  if (kept.cut)
    line.character('\n');
  line.writeTo(as);
  countListingLine(as);
}

} // namespace zelk
