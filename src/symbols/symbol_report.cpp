#include "symbols/symbol_report.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "debuginfo/debug_file.h"
#include "image/hex_pairs.h"
#include "listing/listing.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zelk {

namespace {

constexpr std::uint8_t longValueFlag = 0x80;

// The undefined name's record holds the main-file line of its first use, shown whole.
// In the GNU form the console shows it at its first use instead, on standard error.
void reportUndefined(Assembler& as, const Symbol& symbol) {
  reportUndefinedLabel(as, symbol.name, static_cast<std::uint32_t>(symbol.value));
}

// Undefined names are errors; the others go to the debug file's symbol section when one is
// written. Macros have no value to record. Without a debug file or a symbol table only the
// undefined names are put in order. With the table, every symbol is kept in table, in order,
// so that the names are sorted once for both.
void reportAndRecord(Assembler& as, std::vector<const Symbol*>* table) {
  bool debug = as.run.debugFile != nullptr;
  if (debug)
    endDebugList(as);
  if (table != nullptr)
    table->reserve(as.symbols.size());
  auto needed = [debug, table](const Symbol& symbol) {
    return debug || table != nullptr || symbol.kind == SymbolKind::Undefined;
  };
  DebugSymbolRecords records;
  as.symbols.forEachInOrder(needed, [&](Symbol& symbol) {
    if (table != nullptr)
      table->push_back(&symbol);
    switch (symbol.kind) {
    case SymbolKind::Undefined:
      reportUndefined(as, symbol);
      return;
    case SymbolKind::Fixed:
    case SymbolKind::Variable:
      if (!debug)
        return;
      if ((static_cast<std::uint32_t>(symbol.value) >> 16) != 0)
        symbol.flags |= longValueFlag;
      records.add(as, symbol);
      return;
    case SymbolKind::Macro:
      return;
    }
  });
  records.flush(as);
  if (debug)
    endDebugList(as);
  as.run.debugReadable = debug;
}

void listLine(Assembler& as, const char* text) {
  writeListing(as, text);
  countListingLine(as);
}

// The two decimal digits of every number below 100.
struct DigitPairs {
  char pairs[200];
};

constexpr DigitPairs makeDigitPairs() {
  DigitPairs table{};
  for (int n = 0; n < 100; ++n) {
    table.pairs[2 * n] = static_cast<char>('0' + n / 10);
    table.pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return table;
}

constexpr DigitPairs digitPairs = makeDigitPairs();

// A row of the symbol table put together by hand, in place in the rows gathered for the
// listing: a printf per row was most of the table's cost.
class SymbolRow {
public:
  /// The most a row takes: the name, 32 more characters of the row, and room for a field of
  /// blanks at its end.
  static constexpr std::size_t capacity();

  /// A row written at text, which has room for capacity() bytes.
  explicit SymbolRow(char* text) : text_(text) {}

  /// The widest field a row pads: the name's.
  static constexpr std::size_t widestField = 20;

  void rightAligned(const char* text, std::size_t length, std::size_t width) {
    if (length < width) {
      // A whole field of blanks at once; the text then covers its end.
      std::memset(text_ + length_, ' ', widestField);
      length_ += width - length;
    }
    std::memcpy(text_ + length_, text, length);
    length_ += length;
  }

  template <std::size_t size> void append(const char (&text)[size]) {
    rightAligned(text, size - 1, 0);
  }

  // An even number of digits, a byte's two at a time.
  void hex(std::uint32_t value, int digits) {
    for (int shift = (digits - 2) * 4; shift >= 0; shift -= 8) {
      std::memcpy(text_ + length_, lowerHexPairs.digits + 2 * ((value >> shift) & 0xff), 2);
      length_ += 2;
    }
  }

  // As "%10ld" writes a 32-bit value: over a field of blanks, the digits are put in place from
  // its end, two at a time. Only the ten-digit negative numbers take an eleventh column.
  void decimal(std::int32_t value) {
    static_assert(widestField >= 11);
    std::memset(text_ + length_, ' ', widestField);
    length_ += value <= -1000000000 ? 11 : 10;
    char* digit = text_ + length_;
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    for (; magnitude >= 100; magnitude /= 100) {
      digit -= 2;
      std::memcpy(digit, digitPairs.pairs + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
      digit -= 2;
      std::memcpy(digit, digitPairs.pairs + 2 * magnitude, 2);
    } else {
      *--digit = static_cast<char>('0' + magnitude);
    }
    if (value < 0)
      *--digit = '-';
  }

  std::size_t length() const { return length_; }

  /// Longest name a row is put together for; longer ones are rare and printed.
  static constexpr std::size_t longestName = 64;

private:
  char* text_;
  std::size_t length_ = 0;
};

constexpr std::size_t SymbolRow::capacity() { return longestName + 32 + widestField; }

// Rows of the table gathered and written together, up to a page header, which the count of a
// row writes after it. Anything else written to the listing waits for flush.
class GatheredRows {
public:
  // Where the next row is to be put together, with room for the longest.
  char* next(Assembler& as) {
    if (length_ + SymbolRow::capacity() > sizeof text_)
      flush(as);
    return text_ + length_;
  }

  // Keeps the row put together at next().
  void add(Assembler& as, const SymbolRow& row) {
    length_ += row.length();
    if (countLineWithinPage(as))
      return;
    flush(as);
    countListingLine(as);
  }

  void flush(Assembler& as) {
    if (as.run.listing != nullptr && length_ != 0)
      as.run.listing->write(text_, length_);
    length_ = 0;
  }

private:
  char text_[4096];
  std::size_t length_ = 0;
};

// One row of the table; values that fit 16 bits (signed or not) show 4 hexadecimal digits.
void listSymbol(Assembler& as, GatheredRows& rows, const Symbol& symbol) {
  const bool variable = symbol.kind == SymbolKind::Variable;
  const char* marker = variable ? "   *" : "";
  std::int32_t value = symbol.value;
  const bool short16 = value >= -32768 && value <= 65535;
  const std::size_t nameLength = std::strlen(symbol.name);
  if (!as.paths.shortcuts() || nameLength > SymbolRow::longestName) {
    rows.flush(as);
    if (short16)
      printListing(as, "%20s : $%04lx     %10ld%s\n", symbol.name,
                   static_cast<unsigned long>(static_cast<std::uint32_t>(value) & 0xffff),
                   static_cast<long>(value), marker);
    else
      printListing(as, "%20s : $%08lx %10ld%s\n", symbol.name,
                   static_cast<unsigned long>(static_cast<std::uint32_t>(value)),
                   static_cast<long>(value), marker);
    countListingLine(as);
    return;
  }
  SymbolRow row(rows.next(as));
  row.rightAligned(symbol.name, nameLength, 20);
  row.append(" : $");
  if (short16) {
    row.hex(static_cast<std::uint32_t>(value) & 0xffff, 4);
    row.append("     ");
  } else {
    row.hex(static_cast<std::uint32_t>(value), 8);
    row.append(" ");
  }
  row.decimal(value);
  if (variable)
    row.append("   *");
  row.append("\n");
  rows.add(as, row);
}

void listSymbolTable(Assembler& as, const std::vector<const Symbol*>& table) {
  int count = 0;
  // The table starts on a page of its own when anything was listed before it.
  if (as.run.listingUsed) {
    writeListing(as, "\n");
    as.run.pageLine = -1;
    countListingLine(as);
  }
  writeCaptionRule(as, "Symbol Table");
  countListingLine(as);
  listLine(as, "\n");
  listLine(as, "              Symbol   Value        Decimal\n");
  listLine(as, "\n");
  GatheredRows rows;
  for (const Symbol* entry : table) {
    const Symbol& symbol = *entry;
    switch (symbol.kind) {
    case SymbolKind::Macro:
      rows.flush(as);
      printListing(as, "%20s : <macro>\n", symbol.name);
      countListingLine(as);
      continue;
    case SymbolKind::Undefined:
      continue;
    case SymbolKind::Fixed:
    case SymbolKind::Variable:
      ++count;
      listSymbol(as, rows, symbol);
      continue;
    }
  }
  rows.flush(as);
  listLine(as, "\n");
  printListing(as, "%d labels used\n", count);
  countListingLine(as);
  listLine(as, "\n");
}

} // namespace

void reportSymbols(Assembler& as) {
  if (!as.options.listSymbols) {
    reportAndRecord(as, nullptr);
    return;
  }
  std::vector<const Symbol*> table;
  reportAndRecord(as, &table);
  listSymbolTable(as, table);
}

} // namespace zelk
