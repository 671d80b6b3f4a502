#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

/// What a range of the image holds, as the control file names it.
enum class DataKind : std::uint8_t {
  Bytes,   ///< fcb
  Words,   ///< fdb, high byte first
  Text,    ///< fcc where the characters are printable, fcb elsewhere
  Vectors, ///< fdb of code addresses, each followed as an entry point
};

/// A range of addresses, both ends included, and what it holds.
struct DataRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  DataKind kind = DataKind::Bytes;
};

/// A name for an address.
struct AddressName {
  std::uint16_t address = 0;
  std::string name;
};

/// What the user tells the disassembler about an image: where code starts, which ranges are
/// data, and names.
struct Controls {
  std::vector<std::uint16_t> entries;
  std::vector<DataRange> data;
  std::vector<AddressName> labels;
};

/// Reads a control file: one statement a line, "#" or ";" to the end of a line a comment:
///   entry ADDR [NAME]      code starts at ADDR (followed as from a vector)
///   label ADDR NAME        ADDR is called NAME
///   bytes FIRST[-LAST]     data: fcb
///   words FIRST[-LAST]     data: fdb
///   text FIRST[-LAST]      data: fcc for the printable characters
///   vectors FIRST[-LAST]   a table of code addresses, each an entry point
/// Addresses are numbers as the command line takes them ($e000, 0xe000, 57344). Adds to controls;
/// returns the first fault as "line N: ...", or nothing.
std::optional<std::string> readControlFile(std::string_view text, Controls& controls);

/// Whether name can be a label in a source: a letter, '_' or '.' first, then letters, digits,
/// '_' and '.', at most 31 characters, and no word of the operand grammar (x, hi, end, ...)
/// nor an accumulator's name (a, b).
bool isLabelName(std::string_view name);

} // namespace zelk
