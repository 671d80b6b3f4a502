#include "source/object_include.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "image/emit.h"
#include "image/hex_pairs.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace zelk {

namespace {

// The most data bytes one object file contributes.
constexpr std::uint32_t maxIncludeBytes = 16384;
// Record lines are read in pieces of at most this many characters.
constexpr std::size_t maxPieceLength = 127;
constexpr int minRecordData = 1;
constexpr int maxRecordData = 56;

// Delivers a file as lines of at most maxPieceLength characters, each with its newline when
// the newline fits. A carriage return before a newline is dropped, as a text-mode read does,
// so files with CR LF line ends read like files with LF line ends.
class PieceReader {
public:
  explicit PieceReader(InputFile& file) : file_(file) {}

  /// The next piece; false at the end of the file.
  bool next(std::string& piece) {
    piece.clear();
    while (piece.size() < maxPieceLength) {
      int c = get();
      if (c < 0)
        break;
      if (c == '\r' && peek() == '\n')
        c = get();
      piece += static_cast<char>(c);
      if (c == '\n')
        break;
    }
    return !piece.empty();
  }

private:
  int peek() {
    if (at_ == end_) {
      end_ = file_.read(buffer_, sizeof buffer_);
      at_ = 0;
    }
    return at_ < end_ ? static_cast<unsigned char>(buffer_[at_]) : -1;
  }

  int get() {
    int c = peek();
    if (c >= 0)
      ++at_;
    return c;
  }

  InputFile& file_;
  char buffer_[4096];
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The byte written as two hexadecimal digits at line[at], or nothing.
std::optional<std::uint8_t> pairAt(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size())
    return std::nullopt;
  int high = hexDigitValue(line[at]);
  int low = hexDigitValue(line[at + 1]);
  if (high < 0 || low < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

// Where the fields of one data record sit in its line.
struct RecordLayout {
  bool motorola = false; // S1: one's complement checksum; Intel: two's complement
  std::size_t countAt = 0;
  int countBias = 0; // an S1 count also counts the address and the checksum
  std::size_t addressAt = 0;
  std::size_t dataAt = 0;
};

constexpr RecordLayout motorolaData = {true, 2, 3, 4, 8};
constexpr RecordLayout intelData = {false, 1, 0, 3, 9};

enum class LineKind { Skipped, Data, Invalid };

// Tells data records from lines that are skipped and lines that are not records at all.
LineKind classify(std::string_view line, const RecordLayout*& layout) {
  if (line[0] == '\n' || line[0] == ';')
    return LineKind::Skipped;
  if (line[0] == 'S') {
    if (line.size() < 2 || line[1] != '1')
      return LineKind::Skipped;
    layout = &motorolaData;
    return LineKind::Data;
  }
  if (line[0] != ':')
    return LineKind::Invalid;
  std::optional<std::uint8_t> type = pairAt(line, 7);
  if (!type)
    return LineKind::Invalid;
  if (*type != 0)
    return LineKind::Skipped;
  layout = &intelData;
  return LineKind::Data;
}

// The reader's state across the lines of one file.
struct RecordInclude {
  std::uint32_t budget = maxIncludeBytes;
  std::optional<std::uint16_t> expectedAddress; // none until the first data record
};

// Places one data record; false when the line is invalid. The records keep their distances
// from the first one, so the data moves as a block to the location counter.
bool placeRecord(Assembler& as, RecordInclude& state, std::string_view line,
                 const RecordLayout& layout) {
  std::optional<std::uint8_t> count = pairAt(line, layout.countAt);
  if (!count)
    return false;
  int dataCount = *count - layout.countBias;
  std::optional<std::uint8_t> high = pairAt(line, layout.addressAt);
  std::optional<std::uint8_t> low = pairAt(line, layout.addressAt + 2);
  if (dataCount < minRecordData || dataCount > maxRecordData || !high || !low)
    return false;
  auto address = static_cast<std::uint16_t>(*high << 8 | *low);
  std::uint32_t sum = *count + *high + *low;
  if (state.expectedAddress) {
    std::uint16_t& byteCount = as.statement.byteCount;
    byteCount = static_cast<std::uint16_t>(byteCount + address - *state.expectedAddress);
  }
  state.expectedAddress = address;
  for (int index = 0; index < dataCount; ++index) {
    std::optional<std::uint8_t> data =
        pairAt(line, layout.dataAt + 2 * static_cast<std::size_t>(index));
    if (!data || state.budget == 0)
      return false;
    --state.budget;
    sum += *data;
    (void)emitByte(as, *data);
    state.expectedAddress = static_cast<std::uint16_t>(*state.expectedAddress + 1);
  }
  std::optional<std::uint8_t> checksum =
      pairAt(line, layout.dataAt + 2 * static_cast<std::size_t>(dataCount));
  std::uint32_t expected = layout.motorola ? ~sum : 0u - sum;
  return checksum && *checksum == (expected & 0xff);
}

void showProgress(Assembler& as, std::uint32_t lineCount) {
  if (as.options.quiet)
    return;
  if (lineCount % 100 == 0 || (as.options.verbose && lineCount % 25 == 0))
    printErr(as.host, "Reading line %5u\r", lineCount);
}

} // namespace

ErrorCode readBinaryInclude(Assembler& as, const std::string& name) {
  std::unique_ptr<InputFile> file = as.host.openRead(name);
  if (file == nullptr)
    return ErrorCode::FileNotFound;
  checkFileUnchanged(as, name, *file);
  char buffer[4096];
  // The memory image reports its own errors once per statement, so reading goes on after them.
  for (std::uint32_t left = maxIncludeBytes; left > 0;) {
    std::size_t got = file->read(buffer, std::min<std::size_t>(sizeof buffer, left));
    if (got == 0)
      return as.statement.pendingError;
    for (std::size_t at = 0; at < got; ++at)
      (void)emitByte(as, static_cast<std::uint8_t>(buffer[at]));
    left -= static_cast<std::uint32_t>(got);
  }
  // A file longer than an include may place is refused, as a record file over the limit is,
  // rather than cut without a word.
  if (file->read(buffer, 1) != 0)
    return ErrorCode::ValueOutOfRange;
  return as.statement.pendingError;
}

ErrorCode readRecordInclude(Assembler& as, const std::string& name) {
  std::unique_ptr<InputFile> file = as.host.openRead(name);
  if (file == nullptr)
    return ErrorCode::FileNotFound;
  checkFileUnchanged(as, name, *file);
  PieceReader reader(*file);
  RecordInclude state;
  std::uint32_t lineCount = 0;
  std::string line;
  while (reader.next(line)) {
    showProgress(as, ++lineCount);
    const RecordLayout* layout = nullptr;
    switch (classify(line, layout)) {
    case LineKind::Skipped:
      continue;
    case LineKind::Invalid:
      return ErrorCode::InvalidIncludeLine;
    case LineKind::Data:
      if (!placeRecord(as, state, line, *layout))
        return ErrorCode::InvalidIncludeLine;
      continue;
    }
  }
  return as.statement.pendingError;
}

} // namespace zelk
