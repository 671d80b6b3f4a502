#include "sim/loader.h"

#include "host/host.h"
#include "image/hex_pairs.h"

#include <vector>

namespace zelk {

namespace {

constexpr std::uint32_t memoryEnd = 0x10000;
// The longest record of either format holds 255 bytes in hexadecimal and its fields; a line
// longer than this is no record.
constexpr std::size_t longestLine = 600;

// Delivers a file line by line, without the line end (LF or CR LF).
class LineReader {
public:
  explicit LineReader(InputFile& file) : file_(file) {}

  /// The next line; false at the end of the file. A line too long for a record is cut, and
  /// tooLong() says so.
  bool next(std::string& line) {
    line.clear();
    tooLong_ = false;
    bool any = false;
    for (;;) {
      int c = get();
      if (c < 0)
        break;
      any = true;
      if (c == '\n')
        break;
      if (line.size() < longestLine)
        line += static_cast<char>(c);
      else
        tooLong_ = true;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    ++number_;
    return any;
  }
  bool tooLong() const { return tooLong_; }
  unsigned number() const { return number_; }

private:
  int get() {
    if (at_ == end_) {
      end_ = file_.read(buffer_, sizeof buffer_);
      at_ = 0;
      if (end_ == 0)
        return -1;
    }
    return static_cast<unsigned char>(buffer_[at_++]);
  }

  InputFile& file_;
  char buffer_[4096];
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  unsigned number_ = 0;
  bool tooLong_ = false;
};

// The bytes of a record: its count byte at first, then as many more as the count says plus
// extra (the address, type and checksum fields it does not count). The fault, or nothing.
std::optional<std::string> decodeRecord(const std::string& line, std::size_t first,
                                        std::size_t extra, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int high = line.size() > first + 1 ? hexDigitValue(line[first]) : -1;
  int low = line.size() > first + 1 ? hexDigitValue(line[first + 1]) : -1;
  if (high < 0 || low < 0)
    return std::string("the record is truncated");
  std::size_t length = first + 2 * (1 + extra + static_cast<std::size_t>(high << 4 | low));
  if (line.size() < length)
    return std::string("the record is truncated");
  if (line.size() > length)
    return std::string("the record is longer than its count says");
  for (std::size_t at = first; at < line.size(); at += 2) {
    high = hexDigitValue(line[at]);
    low = hexDigitValue(line[at + 1]);
    if (high < 0 || low < 0)
      return formatText("'%c' is not a hexadecimal digit", high < 0 ? line[at] : line[at + 1]);
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return std::nullopt;
}

// The low byte of the sum of a record's bytes, which its checksum makes 0 (Intel) or $ff
// (Motorola).
unsigned byteSum(const std::vector<std::uint8_t>& bytes) {
  unsigned sum = 0;
  for (std::uint8_t byte : bytes)
    sum += byte;
  return sum & 0xff;
}

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t first,
                        std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t at = first; at < first + count; ++at)
    value = value << 8 | bytes[at];
  return value;
}

// Copies data that goes to address; the fault when it runs past the address space.
std::optional<std::string> place(LoadedImage& image, std::uint32_t address,
                                 const std::uint8_t* data, std::size_t count) {
  if (address >= memoryEnd || count > memoryEnd - address)
    return formatText("data at $%lx runs past $ffff", static_cast<unsigned long>(address));
  for (std::size_t at = 0; at < count; ++at, ++address) {
    image.byteCount += image.loaded[address] == 0 ? 1 : 0;
    image.loaded[address] = 1;
    image.bytes[address] = data[at];
  }
  return std::nullopt;
}

// Address bytes of each S-record type; 0 for the reserved S4.
constexpr std::size_t motorolaAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

struct MotorolaState {
  std::uint32_t dataRecords = 0;
  bool ended = false; // a count or end record was read
};

// One S-record line; the fault, or nothing.
std::optional<std::string> readMotorola(const std::string& line, MotorolaState& state,
                                        LoadedImage& image, std::vector<std::uint8_t>& bytes) {
  int type = line.size() >= 2 && line[0] == 'S' ? hexDigitValue(line[1]) : -1;
  if (type < 0 || type > 9 || motorolaAddressBytes[type] == 0)
    return std::string("this is not an S-record");
  // The count covers the address, the data and the checksum.
  if (std::optional<std::string> fault = decodeRecord(line, 2, 0, bytes))
    return fault;
  std::size_t addressBytes = motorolaAddressBytes[type];
  if (bytes.size() < 2 + addressBytes)
    return std::string("the record's count is too small for its address");
  if (byteSum(bytes) != 0xff)
    return std::string("the record's checksum is wrong");
  std::uint32_t address = bigEndian(bytes, 1, addressBytes);
  if (type >= 1 && type <= 3) {
    ++state.dataRecords;
    return place(image, address, bytes.data() + 1 + addressBytes, bytes.size() - 2 - addressBytes);
  }
  if (type == 5 || type == 6) {
    std::uint32_t counted = state.dataRecords & (type == 5 ? 0xffff : 0xffffff);
    if (address != counted)
      return formatText("the count record says %lu data records, but there are %lu",
                        static_cast<unsigned long>(address),
                        static_cast<unsigned long>(state.dataRecords));
  }
  state.ended = state.ended || type >= 5;
  return std::nullopt;
}

struct IntelState {
  std::uint32_t base = 0; // from the extended address records
  bool ended = false;
};

// One Intel hex line; the fault, or nothing.
std::optional<std::string> readIntel(const std::string& line, IntelState& state, LoadedImage& image,
                                     std::vector<std::uint8_t>& bytes) {
  if (line[0] != ':')
    return std::string("this is not an Intel hex record");
  // The count covers the data alone, not the address, the type and the checksum.
  if (std::optional<std::string> fault = decodeRecord(line, 1, 4, bytes))
    return fault;
  if (byteSum(bytes) != 0)
    return std::string("the record's checksum is wrong");
  std::uint32_t offset = bigEndian(bytes, 1, 2);
  std::size_t count = bytes[0];
  switch (bytes[3]) {
  case 0x00:
    return place(image, state.base + offset, bytes.data() + 4, count);
  case 0x01:
    state.ended = true;
    return std::nullopt;
  case 0x02:
  case 0x04:
    if (count != 2)
      return std::string("an extended address record holds two bytes");
    state.base = bigEndian(bytes, 4, 2) << (bytes[3] == 0x02 ? 4 : 16);
    return std::nullopt;
  case 0x03:
  case 0x05:
    return std::nullopt; // a start address: the processor starts at its reset vector
  default:
    return formatText("record type %02x is not an Intel hex type", bytes[3]);
  }
}

std::optional<std::string> loadRecords(LineReader& reader, const std::string& name,
                                       LoadedImage& image) {
  MotorolaState motorola;
  IntelState intel;
  std::string line;
  std::vector<std::uint8_t> bytes;
  bool isIntel = false;
  bool first = true;
  while (!motorola.ended && !intel.ended && reader.next(line)) {
    if (line.empty())
      continue;
    if (first && line[0] != 'S' && line[0] != ':')
      return name + " is neither S-records nor Intel hex (a binary file needs --load ADDR)";
    if (first)
      isIntel = line[0] == ':';
    first = false;
    std::optional<std::string> fault = reader.tooLong()
                                           ? std::string("the line is too long for a record")
                                           : (isIntel ? readIntel(line, intel, image, bytes)
                                                      : readMotorola(line, motorola, image, bytes));
    if (fault)
      return formatText("%s, line %u: %s", name.c_str(), reader.number(), fault->c_str());
  }
  if (first)
    return name + " is empty";
  if (isIntel && !intel.ended)
    return name + " ends without an end-of-file record: it is truncated";
  if (!isIntel && !motorola.ended)
    return name + " ends without a count or end record: it is truncated";
  return std::nullopt;
}

std::optional<std::string> loadBinary(InputFile& file, const std::string& name,
                                      std::uint16_t address, LoadedImage& image) {
  std::vector<std::uint8_t> data;
  char buffer[4096];
  while (std::size_t got = file.read(buffer, sizeof buffer)) {
    data.insert(data.end(), buffer, buffer + got);
    if (data.size() > memoryEnd - address)
      return formatText("%s does not fit between $%04x and $ffff", name.c_str(), address);
  }
  if (data.empty())
    return name + " is empty";
  return place(image, address, data.data(), data.size());
}

} // namespace

std::optional<std::string> loadProgram(Host& host, const std::string& name,
                                       std::optional<std::uint16_t> binaryAddress,
                                       LoadedImage& image) {
  std::unique_ptr<InputFile> file = host.openRead(name);
  if (file == nullptr)
    return "can't open " + name;
  if (binaryAddress)
    return loadBinary(*file, name, *binaryAddress, image);
  LineReader reader(*file);
  return loadRecords(reader, name, image);
}

} // namespace zelk
