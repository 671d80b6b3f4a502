#include "image/object_writers.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "image/hex_pairs.h"
#include "listing/listing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace zelk {

namespace {

constexpr const char* formatNames[objectFormatCount] = {"binary", "s-records", "intel-hex"};

const char* formatName(ObjectFormat format) { return formatNames[static_cast<int>(format)]; }

constexpr std::uint16_t noStartAddress = 0xffff;
// A data record holds at most this many bytes and never crosses a multiple of it.
constexpr std::uint32_t recordBlock = 32;

bool listingIsFile(const Assembler& as) {
  return as.run.listing != nullptr && !as.run.listingIsConsole;
}

// The object file while it is written. It takes its place only at the end of a run that
// succeeded (see closeOutputs); a failed write or close ends the run, and the file written goes,
// leaving whatever had its name as it was.
class ObjectFile {
public:
  explicit ObjectFile(Assembler& as) : as_(as), name_(as.options.objectName) {
    file_ = as.host.create(name_);
    if (file_ == nullptr) {
      printOut(as.host, "Can't create output file %s.\n", name_.c_str());
      throw RunAbort{exitcode::file};
    }
  }

  void write(const char* data, std::size_t size) { file_->write(data, size); }

  // Closes the file and hands it to the run, to be committed last.
  void close() {
    if (!file_->close()) {
      file_.reset();
      printOut(as_.host, "Can't write output file %s.\n", name_.c_str());
      throw RunAbort{exitcode::file};
    }
    as_.run.objectFile = std::move(file_);
  }

private:
  Assembler& as_;
  std::string name_;
  std::unique_ptr<OutputFile> file_;
};

// One S-record or Intel hex line, formatted on the stack. The bytes after the record type
// are summed as they are added, for the checksum that ends the line.
class Record {
public:
  explicit Record(const char* type) {
    while (*type != '\0')
      text_[length_++] = *type++;
  }

  void add(std::uint8_t byte) {
    digits(byte);
    sum_ = static_cast<std::uint8_t>(sum_ + byte);
  }

  // The data bytes of a record, which never hold more than a block.
  void addBytes(const MemoryImage& image, std::uint16_t address, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i)
      add(image.byteAt(static_cast<std::uint16_t>(address + i)));
  }

  // The 6800's byte order: high byte first.
  void addWord(std::uint16_t word) {
    add(static_cast<std::uint8_t>(word >> 8));
    add(static_cast<std::uint8_t>(word & 0xff));
  }

  std::uint8_t sum() const { return sum_; }

  // Ends the line with checksum and writes it.
  void finish(ObjectFile& file, std::uint8_t checksum) {
    digits(checksum);
    text_[length_++] = '\n';
    file.write(text_, length_);
  }

private:
  void digits(std::uint8_t byte) {
    std::memcpy(text_ + length_, upperHexPairs.digits + 2 * byte, 2);
    length_ += 2;
  }

  // Type, count, address, record type, 32 data bytes, checksum and line end.
  char text_[96];
  std::size_t length_ = 0;
  std::uint8_t sum_ = 0;
};

std::uint8_t onesComplement(std::uint8_t sum) { return static_cast<std::uint8_t>(~sum); }
std::uint8_t twosComplement(std::uint8_t sum) { return static_cast<std::uint8_t>(-sum); }

void writeDataRecord(ObjectFile& file, const MemoryImage& image, bool intel, std::uint16_t address,
                     std::uint32_t length) {
  Record record(intel ? ":" : "S1");
  record.add(static_cast<std::uint8_t>(intel ? length : length + 3));
  record.addWord(address);
  if (intel)
    record.add(0x00);
  record.addBytes(image, address, length);
  record.finish(file, intel ? twosComplement(record.sum()) : onesComplement(record.sum()));
}

void writeRecordFile(Assembler& as, ObjectFormat format, std::uint32_t size) {
  bool intel = format == ObjectFormat::IntelHex;
  ObjectFile file(as);
  if (as.options.verbose)
    printOut(as.host, "Writing %s file \"%s\".\n", formatName(format),
             as.options.objectName.c_str());
  const MemoryImage& image = as.image;
  std::uint16_t recordCount = 0;
  for (std::uint32_t address = image.firstUsed(0, size); address < size;
       address = image.firstUsed(address, size)) {
    std::uint32_t end = std::min((address / recordBlock + 1) * recordBlock, size);
    std::uint32_t next = image.firstUnused(address + 1, end);
    writeDataRecord(file, image, intel, static_cast<std::uint16_t>(address), next - address);
    ++recordCount;
    address = next;
  }
  if (!intel) {
    Record count("S5");
    count.add(3);
    count.addWord(recordCount);
    count.finish(file, onesComplement(count.sum()));
  }
  // A run that fills unused memory with zeros starts at address 0 unless told otherwise.
  std::uint16_t start = as.location.startAddress;
  if (start == noStartAddress && as.options.fillValue == 0x00)
    start = 0;
  if (intel) {
    Record last(":");
    last.add(0);
    last.addWord(start == noStartAddress ? 0 : start);
    last.add(1);
    last.finish(file, twosComplement(last.sum()));
  } else if (start != noStartAddress) {
    Record last("S9");
    last.add(3);
    last.addWord(start);
    last.finish(file, onesComplement(last.sum()));
  }
  if (as.options.verbose && start != noStartAddress)
    printOut(as.host, "Program start address is at $%04x (%u).\n", start, start);
  file.close();
}

// Writes the image from first to last; locations never written get the fill value.
void writeBinaryBytes(Assembler& as, ObjectFile& file, std::uint32_t first, std::uint32_t last) {
  const MemoryImage& image = as.image;
  std::uint8_t fill = as.options.fillValue;
  char chunk[4096];
  std::size_t filled = 0;
  for (std::uint32_t address = first; address <= last; ++address) {
    auto at = static_cast<std::uint16_t>(address);
    chunk[filled++] = static_cast<char>(image.isUsed(at) ? image.byteAt(at) : fill);
    if (filled == sizeof chunk) {
      file.write(chunk, filled);
      filled = 0;
    }
  }
  file.write(chunk, filled);
}

void writeBinaryFile(Assembler& as, std::uint32_t size) {
  bool verbose = as.options.verbose;
  if (verbose) {
    printOut(as.host, "Checking binary file boundaries.\n");
    as.host.flushOut();
  }
  std::uint32_t first = size;
  std::uint32_t last = 0;
  for (std::uint32_t address = 0; address < size; ++address) {
    if (!as.image.isUsed(static_cast<std::uint16_t>(address)))
      continue;
    first = std::min(first, address);
    last = address;
  }
  bool hasCode = first < size;
  std::string summary =
      hasCode
          ? formatText("Wrote binary from address $%04x through $%04x.\nTotal size %ld bytes.\n",
                       first, last, static_cast<long>(last - first + 1))
          : std::string("No code generated.\n");
  std::uint16_t start = as.location.startAddress;
  std::string startLine =
      start != noStartAddress
          ? formatText("Program start address is at $%04x (%u).\n", start, start)
          : std::string();
  if (listingIsFile(as)) {
    writeListing(as, summary.c_str());
    if (start != noStartAddress) {
      writeListing(as, startLine.c_str());
      countListingLine(as);
    }
    writeListing(as, "\f");
  }
  // Without code no file is made, and a file of that name is left as it was.
  if (!hasCode) {
    if (verbose)
      printOut(as.host, "%s%s", summary.c_str(), startLine.c_str());
    return;
  }
  ObjectFile file(as);
  if (verbose)
    printOut(as.host, "Writing %s file \"%s\".\n", formatName(ObjectFormat::Binary),
             as.options.objectName.c_str());
  writeBinaryBytes(as, file, first, last);
  if (verbose)
    printOut(as.host, "%s%s", summary.c_str(), startLine.c_str());
  file.close();
}

} // namespace

void writeObjectFile(Assembler& as, ObjectFormat format, std::uint32_t size) {
  size = std::min(size, MemoryImage::size);
  switch (format) {
  case ObjectFormat::Binary:
    writeBinaryFile(as, size);
    return;
  case ObjectFormat::SRecords:
  case ObjectFormat::IntelHex:
    writeRecordFile(as, format, size);
    return;
  }
}

} // namespace zelk
