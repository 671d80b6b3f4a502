#include "debuginfo/debug_file.h"

#include "core/assembler.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zelk {

namespace {

// A name record has one length byte.
constexpr std::size_t maxRecordName = 255;
// A short full line record keeps the file number in the 7 bits beside its mark and the line in
// 16 bits; the first byte 0xFF marks a long one in a file of the wide version.
constexpr std::int32_t maxShortFileNumber = 127;
constexpr std::uint32_t maxShortLine = 0xffff;
constexpr std::uint8_t longLineMark = 0xff;
constexpr std::uint32_t maxLineDelta = 127;
constexpr std::uint16_t maxAddressDelta = 255;
constexpr unsigned maxFormatVersion = 999;
// Symbol records gathered before they are written: at least this many bytes, and room for one
// more record of the longest kind (length, name, flags, long value).
constexpr std::size_t pendingSymbolBytes = 64 * 1024;
constexpr std::size_t longestSymbolRecord = 1 + maxRecordName + 1 + 4;

void appendByte(std::string& out, std::uint32_t byte) {
  out += static_cast<char>(static_cast<std::uint8_t>(byte));
}

// The target debugger reads its numbers high byte first, as the 6800 stores them.
void appendWord(std::string& out, std::uint32_t word) {
  appendByte(out, word >> 8);
  appendByte(out, word);
}

void appendLong(std::string& out, std::uint32_t value) {
  appendWord(out, value >> 16);
  appendWord(out, value);
}

void writeDebug(Assembler& as, const char* bytes, std::size_t length) {
  if (as.run.debugFile != nullptr)
    as.run.debugFile->write(bytes, length);
}

void writeDebug(Assembler& as, const std::string& bytes) {
  writeDebug(as, bytes.data(), bytes.size());
}

// The last line record written; a delta record is relative to it.
struct PreviousLine {
  std::int32_t fileNumber = -1; // no record yet: the first one is always a full one
  std::uint32_t line = 0;
  std::uint16_t address = 0;
};

// The longest line record: the long mark, the file number, the line and the address.
constexpr std::size_t longestLineRecord = 11;

// Puts the line record at out unless it continues the previous record's line; returns the bytes put
// there. In a wide file a full record whose file number or line does not fit the short form
// takes the long one.
std::size_t putLineRecord(char* out, PreviousLine& previous, const LineRecord& record, bool wide) {
  const std::uint16_t address = record.address;
  if (record.fileNumber == previous.fileNumber && record.line == previous.line)
    return 0;
  auto addressLimit = static_cast<std::uint16_t>(previous.address + maxAddressDelta);
  bool delta = record.fileNumber == previous.fileNumber && record.line >= previous.line &&
               record.line - previous.line <= maxLineDelta && address <= addressLimit;
  std::size_t length = 0;
  auto put = [&](std::uint32_t byte) {
    out[length++] = static_cast<char>(static_cast<std::uint8_t>(byte));
  };
  const auto file = static_cast<std::uint32_t>(record.fileNumber);
  if (delta) {
    put(record.line - previous.line);
    put(static_cast<std::uint32_t>(address - previous.address));
  } else if (wide && (record.fileNumber >= maxShortFileNumber || record.line > maxShortLine)) {
    put(longLineMark);
    for (int shift = 24; shift >= 0; shift -= 8)
      put(file >> shift);
    for (int shift = 24; shift >= 0; shift -= 8)
      put(record.line >> shift);
    put(address >> 8u);
    put(address);
  } else {
    put(file | 0x80);
    put(record.line >> 8);
    put(record.line);
    put(address >> 8u);
    put(address);
  }
  previous = {record.fileNumber, record.line, address};
  return length;
}

} // namespace

std::uint16_t headerChecksum(std::string_view bytes) {
  std::uint16_t sum = 0;
  for (char c : bytes) {
    sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(c));
  }
  return sum;
}

std::string debugFileHeader(const char* description, unsigned version, std::uint16_t flags,
                            const char* copyright) {
  if (version > maxFormatVersion)
    return {};
  std::string header = "INFOxx\b\b\b\b\b\b";
  header +=
      formatText("%s [%u.%02u]\r\n%s\r\n", description, version / 100, version % 100, copyright);
  header += '\x1a';
  header += '\0';
  appendWord(header, flags | 1u);
  std::size_t length = header.size() + 2;
  if (length / 64 > 0xff - 0x30)
    return {};
  header[4] = static_cast<char>(length / 64 + 0x30);
  header[5] = static_cast<char>(length % 64 + 0x30);
  appendWord(header, headerChecksum(header));
  return header;
}

namespace {

// A debug file kept in memory until it is closed, so that a part already written can be
// written again.
class HeldOutput final : public OutputFile {
public:
  explicit HeldOutput(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  void write(const char* data, std::size_t size) override { bytes_.append(data, size); }
  bool close() override {
    file_->write(bytes_.data(), bytes_.size());
    return file_->close();
  }
  bool commit() override { return file_->commit(); }
  /// What was written so far.
  std::string_view bytes() const { return bytes_; }
  /// Writes bytes again at offset at, which lies in what was written.
  void rewrite(std::size_t at, std::string_view bytes) {
    assert(at + bytes.size() <= bytes_.size() && "only what was written is written again");
    bytes_.replace(at, bytes.size(), bytes);
  }

private:
  std::unique_ptr<OutputFile> file_;
  std::string bytes_;
};

std::string debugHeader(unsigned version = debugFormatVersion) {
  return debugFileHeader(debugDescription, version, 0, copyrightText);
}

} // namespace

std::unique_ptr<OutputFile> openDebugFile(Host& host, const std::string& name) {
  std::string header = debugHeader();
  if (header.empty())
    return nullptr;
  std::unique_ptr<OutputFile> file = host.create(name);
  if (file == nullptr)
    return nullptr;
  // The file is kept whole until it is closed: the processor tag and the header's version may
  // still change, and a run that stops before the file can be read leaves the earlier one.
  file = std::make_unique<HeldOutput>(std::move(file));
  // A header that cannot be written shows when the file is closed, which ends the run as a
  // file error.
  file->write(header.data(), header.size());
  return file;
}

std::string_view debugBytesSoFar(const Assembler& as) {
  auto* held = dynamic_cast<const HeldOutput*>(as.run.debugFile.get());
  return held != nullptr ? held->bytes() : std::string_view();
}

void writeProcessorTag(Assembler& as) {
  std::string tag;
  appendLong(tag, as.processor.processorTag);
  writeDebug(as, tag);
}

void rewriteProcessorTag(Assembler& as) {
  // The tag follows the header.
  if (auto* held = dynamic_cast<HeldOutput*>(as.run.debugFile.get())) {
    std::string tag;
    appendLong(tag, as.processor.processorTag);
    held->rewrite(debugHeader().size(), tag);
  }
}

void recordSourceFile(Assembler& as, const std::string& name) {
  assert(!name.empty() && "a source file that was opened has a name");
  // The record's one length byte holds at most 255; a longer name keeps its end, where the
  // file's own name is, and the record stays in place so that later file numbers hold.
  std::string_view kept = name;
  if (kept.size() > maxRecordName)
    kept.remove_prefix(kept.size() - maxRecordName);
  std::string record;
  appendByte(record, static_cast<std::uint32_t>(kept.size()));
  record += kept;
  writeDebug(as, record);
}

void endDebugList(Assembler& as) { writeDebug(as, std::string(1, '\0')); }

void recordSymbol(Assembler& as, const Symbol& symbol) {
  DebugSymbolRecords records;
  records.add(as, symbol);
  records.flush(as);
}

void DebugSymbolRecords::add(Assembler& as, const Symbol& symbol) {
  const std::size_t size = std::strlen(symbol.name);
  // An empty name would read as the end of the section and a longer one does not fit its
  // length byte; either would spoil every record after it, so such a symbol is left out (for
  // the empty name, size - 1 wraps to the largest size).
  if (size - 1 >= maxRecordName || as.run.debugFile == nullptr)
    return;
  // The record goes straight into the buffer, which always has room for the longest one.
  if (pending_ == nullptr)
    pending_ = std::make_unique_for_overwrite<char[]>(pendingSymbolBytes + longestSymbolRecord);
  char* record = pending_.get() + length_;
  record[0] = static_cast<char>(size);
  std::memcpy(record + 1, symbol.name, size);
  char* tail = record + 1 + size;
  tail[0] = static_cast<char>(symbol.flags);
  // The value high byte first, in 2 bytes or, when flags bit 7 is set, 4.
  const auto value = static_cast<std::uint32_t>(symbol.value);
  const bool wide = (symbol.flags & 0x80) != 0;
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  if (wide)
    std::memcpy(tail + 1, bytes, 4);
  else
    std::memcpy(tail + 1, bytes + 2, 2);
  length_ += 2 + size + (wide ? 4 : 2);
  if (length_ >= pendingSymbolBytes)
    flush(as);
}

void DebugSymbolRecords::flush(Assembler& as) {
  if (as.run.debugFile != nullptr && length_ != 0)
    as.run.debugFile->write(pending_.get(), length_);
  length_ = 0;
}

namespace {

// Starts a block of line records, and the address bits with the first one.
[[gnu::noinline]] void addLineBlock(DebugLineTable& table) {
  if (table.present == nullptr)
    table.present = std::make_unique<DebugLineTable::AddressBits>();
  table.blocks.push_back(
      std::make_unique_for_overwrite<LineRecord[]>(DebugLineTable::blockRecords));
  table.next = table.blocks.back().get();
  table.blockEnd = table.next + DebugLineTable::blockRecords;
}

} // namespace

void recordLine(Assembler& as, std::uint16_t address, std::int32_t fileNumber, std::uint32_t line) {
  DebugLineTable& table = as.debugLines;
  if (table.next == table.blockEnd)
    addLineBlock(table);
  std::uint64_t& word = (*table.present)[address / DebugLineTable::wordBits];
  const std::uint64_t bit = std::uint64_t{1} << (address % DebugLineTable::wordBits);
  if ((word & bit) != 0)
    return;
  word |= bit;
  if (address < table.lastAddress)
    table.ascending = false;
  table.lastAddress = address;
  if (fileNumber > maxShortFileNumber || line > maxShortLine)
    table.wide = true;
  *table.next++ = {address, fileNumber, line};
}

namespace {

// Visits the line records in the order of their addresses: as they came when they came in that
// order, as a program with one origin has them, and otherwise sorted.
template <typename Visitor> void forEachLineInOrder(const DebugLineTable& table, Visitor&& visit) {
  const auto inBlocks = [&table](auto&& each) {
    for (const auto& block : table.blocks) {
      const LineRecord* end = block.get() == table.blocks.back().get()
                                  ? table.next
                                  : block.get() + DebugLineTable::blockRecords;
      for (const LineRecord* record = block.get(); record != end; ++record)
        each(*record);
    }
  };
  if (table.ascending) {
    inBlocks(visit);
    return;
  }
  std::vector<LineRecord> sorted;
  sorted.reserve(table.blocks.size() * DebugLineTable::blockRecords);
  inBlocks([&sorted](const LineRecord& record) { sorted.push_back(record); });
  std::sort(sorted.begin(), sorted.end(),
            [](const LineRecord& a, const LineRecord& b) { return a.address < b.address; });
  for (const LineRecord& record : sorted)
    visit(record);
}

} // namespace

void finishDebugFile(Assembler& as) {
  // The section is put together a piece at a time on the stack.
  char piece[4096];
  std::size_t length = 0;
  PreviousLine previous;
  const bool wide = as.debugLines.wide;
  // Line numbers or file numbers beyond the short records' take the wide version: the header's
  // version tells a reader what a first byte of 0xFF is.
  if (wide)
    if (auto* held = dynamic_cast<HeldOutput*>(as.run.debugFile.get()))
      held->rewrite(0, debugHeader(debugWideFormatVersion));
  forEachLineInOrder(as.debugLines, [&](const LineRecord& record) {
    if (length > sizeof piece - longestLineRecord) {
      writeDebug(as, piece, length);
      length = 0;
    }
    length += putLineRecord(piece + length, previous, record, wide);
  });
  piece[length++] = '\0';
  writeDebug(as, piece, length);
}

} // namespace zelk
