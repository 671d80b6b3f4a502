/*
 * Decodes a debug information file held in memory into a DebugInfo and can print that as text.
 * readDebugInfo passes one Cursor through the sections in the order they are stored: header,
 * processor tag, file names, symbols and lines. The first piece that is missing or malformed puts
 * its reason into the caller's error string and ends the read, since each section starts where the
 * last one stopped. The line section depends on two earlier results, the version from the header
 * and the number of files.
 */
#include "debuginfo/debug_reader.h"

#include "debuginfo/debug_file.h"
#include "host/host.h"

namespace zelk {

namespace {

// Bytes before the header's text: "INFO", two length characters, six backspaces.
constexpr std::size_t headerTextStart = 12;
// Bytes after the text: 0x1A, 0x00, two flag bytes, two checksum bytes.
constexpr std::size_t headerTrailer = 6;

// Reads the file front to back; every read checks that the bytes are there.
class Cursor {
public:
  // Keeps only a view of the data and a reference to the error string, so both must outlive the
  // cursor.
  Cursor(std::string_view data, std::string& error) : data_(data), error_(error) {}

  bool atEnd() const { return at_ == data_.size(); }
  std::size_t offset() const { return at_; }
  // Cannot wrap below zero, because bytes() is the one place that moves at_ and it checks this
  // count first.
  std::size_t left() const { return data_.size() - at_; }

  // When too few bytes are left, neither the position nor out changes, and the message gives the
  // offset where the piece begins, not where the file ends.
  bool bytes(std::size_t count, std::string_view& out, const char* what) {
    if (left() < count)
      return fail(formatText("the file ends inside %s at offset %zu", what, at_));
    out = data_.substr(at_, count);
    at_ += count;
    return true;
  }

  bool byte(std::uint8_t& out, const char* what) {
    std::string_view got;
    if (!bytes(1, got, what))
      return false;
    // char may be signed, so without the cast a byte such as 0x85 could turn negative.
    out = static_cast<std::uint8_t>(got[0]);
    return true;
  }

  // Numbers are stored high byte first.
  bool number(std::size_t size, std::uint32_t& out, const char* what) {
    std::string_view got;
    if (!bytes(size, got, what))
      return false;
    // Short numbers are not sign-extended: the bytes 0x80 0x00 give 32768. Sizes up to 4 fit in
    // the result.
    out = 0;
    for (char c : got)
      out = (out << 8) | static_cast<std::uint8_t>(c);
    return true;
  }

  // Returns false so that a reader function can report and leave in one statement.
  bool fail(const std::string& text) {
    error_ = text;
    return false;
  }

private:
  std::string_view data_;
  std::string& error_;
  std::size_t at_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "description [w.hh]\r\ncopyright\r\n"
bool readHeaderText(std::string_view text, DebugInfo& info, Cursor& cursor) {
  std::size_t lineEnd = text.find("\r\n");
  if (lineEnd == std::string_view::npos || text.size() < lineEnd + 4 ||
      text.substr(text.size() - 2) != "\r\n")
    return cursor.fail("the header text does not have its two lines");
  std::string_view first = text.substr(0, lineEnd);
  // Searching from the end leaves an earlier " [" inside the description alone.
  std::size_t open = first.rfind(" [");
  // The order matters: once " [" was found the line is not empty, so back() may be called. The ']'
  // test also ensures that the length computed next cannot wrap.
  if (open == std::string_view::npos || first.back() != ']')
    return cursor.fail("the header has no format version");
  std::string_view version = first.substr(open + 2, first.size() - open - 3);
  std::size_t dot = version.find('.');
  // At least one character before the dot and exactly two after it.
  if (dot == 0 || dot == std::string_view::npos || version.size() != dot + 3)
    return cursor.fail("the header's format version is malformed");
  unsigned whole = 0;
  for (std::size_t at = 0; at < version.size(); ++at) {
    if (at == dot)
      continue;
    // The limit is tested before each multiplication, so whole never goes above 1000009 and a long
    // row of digits cannot overflow it. A second dot is refused as a character that is not a
    // digit.
    if (!isDigit(version[at]) || whole > 100000)
      return cursor.fail("the header's format version is malformed");
    // Skipping the dot gives the version in hundredths: "0.60" becomes 60.
    whole = whole * 10 + static_cast<unsigned>(version[at] - '0');
  }
  info.description = std::string(first.substr(0, open));
  info.version = whole;
  info.copyright = std::string(text.substr(lineEnd + 2, text.size() - lineEnd - 4));
  return true;
}

// Takes the whole data besides the cursor because the checksum runs over bytes the cursor has
// already passed.
bool readHeader(std::string_view data, DebugInfo& info, Cursor& cursor) {
  std::string_view start;
  if (!cursor.bytes(headerTextStart, start, "the header"))
    return false;
  if (start.substr(0, 4) != "INFO")
    return cursor.fail("not a debug information file: it does not begin with INFO");
  auto high = static_cast<std::uint8_t>(start[4]);
  auto low = static_cast<std::uint8_t>(start[5]);
  if (high < 0x30 || low < 0x30 || low >= 0x30 + 64)
    return cursor.fail("the header length characters are malformed");
  // The length is in base 64 with 0x30 as zero: '1' and 'l' give 1 * 64 + 60 = 124.
  info.headerLength = std::size_t{high - 0x30u} * 64 + (low - 0x30u);
  if (start.substr(6) != "\b\b\b\b\b\b")
    return cursor.fail("the header length is not followed by six backspaces");
  // Without this test the subtraction below would wrap to a huge count.
  if (info.headerLength < headerTextStart + headerTrailer)
    return cursor.fail(formatText("the header length %zu is too small", info.headerLength));
  std::string_view text;
  std::string_view trailer;
  if (!cursor.bytes(info.headerLength - headerTextStart - headerTrailer, text, "the header") ||
      !cursor.bytes(headerTrailer, trailer, "the header"))
    return false;
  if (trailer[0] != '\x1a' || trailer[1] != '\0')
    return cursor.fail("the header text does not end with 0x1A 0x00");
  info.headerFlags = static_cast<std::uint16_t>(static_cast<std::uint8_t>(trailer[2]) << 8 |
                                                static_cast<std::uint8_t>(trailer[3]));
  info.checksum = static_cast<std::uint16_t>(static_cast<std::uint8_t>(trailer[4]) << 8 |
                                             static_cast<std::uint8_t>(trailer[5]));
  // Sums everything before the two checksum bytes, the length characters included. A mismatch is
  // only recorded and does not stop the read.
  info.checksumValid = headerChecksum(data.substr(0, info.headerLength - 2)) == info.checksum;
  return readHeaderText(text, info, cursor);
}

// Length-prefixed names up to a 0 byte.
bool readFileNames(DebugInfo& info, Cursor& cursor) {
  for (;;) {
    std::uint8_t length = 0;
    if (!cursor.byte(length, "the file names"))
      return false;
    if (length == 0)
      return true;
    std::string_view name;
    if (!cursor.bytes(length, name, "a file name"))
      return false;
    // The position in this list is the file number that line records use, so repeated names must
    // be kept.
    info.files.emplace_back(name);
  }
}

// Reads records until a length byte of 0, which is why a symbol with an empty name cannot be
// stored.
bool readSymbols(DebugInfo& info, Cursor& cursor) {
  for (;;) {
    std::uint8_t length = 0;
    if (!cursor.byte(length, "the symbol section"))
      return false;
    if (length == 0)
      return true;
    DebugSymbol symbol;
    std::string_view name;
    std::uint32_t value = 0;
    // The flags have to be read before the value, since their bit 7 decides whether it takes 4
    // bytes or 2.
    if (!cursor.bytes(length, name, "a symbol name") ||
        !cursor.byte(symbol.flags, "a symbol record") ||
        !cursor.number((symbol.flags & 0x80) != 0 ? 4 : 2, value, "a symbol value"))
      return false;
    symbol.name = std::string(name);
    // Four bytes of 0xff become -1 here, while a 2-byte value is never negative.
    symbol.value = static_cast<std::int32_t>(value);
    info.symbols.push_back(std::move(symbol));
  }
}

// Full records (file | 0x80, line, address) and delta records (line step, address step); from
// the wide version on, a full record marked 0xFF is a long one (file, line: 4 bytes each).
bool readLines(DebugInfo& info, Cursor& cursor) {
  const bool wide = info.version >= debugWideFormatVersion;
  // A file may end right after the symbols. That differs from a section holding only its 0 byte,
  // which sets hasLineSection.
  if (cursor.atEnd())
    return true;
  info.hasLineSection = true;
  for (;;) {
    std::size_t at = cursor.offset();
    std::uint8_t first = 0;
    if (!cursor.byte(first, "the line section"))
      return false;
    if (first == 0)
      return true;
    DebugLine line;
    if ((first & 0x80) != 0) {
      // In a file of version 60 the byte 0xFF is an ordinary short record for file 127.
      const bool isLong = wide && first == 0xff;
      std::uint32_t file = first & 0x7fu;
      std::uint32_t number = 0;
      std::uint32_t address = 0;
      // For a short record the first operand is false without reading anything, and file keeps the
      // low 7 bits of the first byte.
      if ((isLong && !cursor.number(4, file, "a line record")) ||
          !cursor.number(isLong ? 4 : 2, number, "a line record") ||
          !cursor.number(2, address, "a line record"))
        return false;
      // The mask keeps the file number from turning negative as an int, which the comparison with
      // the list size below relies on.
      line = {static_cast<int>(file & 0x7fffffff), number, static_cast<std::uint16_t>(address)};
      if (static_cast<std::size_t>(line.fileNumber) >= info.files.size())
        return cursor.fail(formatText("the line record at offset %zu names file %d of %zu", at,
                                      line.fileNumber, info.files.size()));
    } else {
      std::uint8_t step = 0;
      if (!cursor.byte(step, "a line record"))
        return false;
      if (info.lines.empty())
        return cursor.fail(
            formatText("the delta record at offset %zu has no record before it", at));
      line = info.lines.back();
      line.line += first;
      line.address = static_cast<std::uint16_t>(line.address + step);
    }
    info.lines.push_back(line);
  }
}

} // namespace

// Clears both results first, so the caller may reuse them. After a failure info holds what was
// decoded up to that point, and error is empty exactly when the read succeeded.
bool readDebugInfo(std::string_view data, DebugInfo& info, std::string& error) {
  info = DebugInfo{};
  error.clear();
  Cursor cursor(data, error);
  std::uint32_t tag = 0;
  if (!readHeader(data, info, cursor) || !cursor.number(4, tag, "the processor tag"))
    return false;
  info.processorTag = tag;
  // The names must come before the lines, which are checked against them.
  if (!readFileNames(info, cursor) || !readSymbols(info, cursor) || !readLines(info, cursor))
    return false;
  // Bytes can be left over only after the 0 that ends the line section.
  if (!cursor.atEnd())
    return cursor.fail(
        formatText("junk after the end of the line section at offset %zu", cursor.offset()));
  return true;
}

// An empty line section prints nothing for the lines, while a missing one is named, so the two can
// be told apart. The %02u turns version 5 into 0.05.
std::string describeDebugInfo(const DebugInfo& info) {
  std::string text =
      formatText("header %zu bytes, flags %04x, checksum %04x (%s)\n", info.headerLength,
                 info.headerFlags, info.checksum, info.checksumValid ? "valid" : "wrong");
  text += formatText("%s [%u.%02u]\n%s\n", info.description.c_str(), info.version / 100,
                     info.version % 100, info.copyright.c_str());
  text += formatText("processor %08x\n", info.processorTag);
  for (std::size_t number = 0; number < info.files.size(); ++number)
    text += formatText("file %zu %s\n", number, info.files[number].c_str());
  for (const DebugSymbol& symbol : info.symbols)
    text += formatText("symbol %s flags %02x value %ld\n", symbol.name.c_str(), symbol.flags,
                       static_cast<long>(symbol.value));
  if (!info.hasLineSection)
    text += "no line section\n";
  for (const DebugLine& line : info.lines)
    text += formatText("line %04x file %d line %u\n", line.address, line.fileNumber, line.line);
  return text;
}

} // namespace zelk
