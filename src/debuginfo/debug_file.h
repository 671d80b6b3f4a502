#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

struct Assembler;
struct Symbol;
class Host;
class OutputFile;

/// The description text at the start of every debug information file header.
inline constexpr char debugDescription[] =
    "This is a Morvalden source-level debug information file";
/// The version of the debug file format written, in hundredths (0.60).
inline constexpr unsigned debugFormatVersion = 60;
/// The version written when a line record needs a file number above 127 or a line above 65535
/// (0.61): a full record whose first byte is 0xFF is then a long one, with 4 bytes of file
/// number, 4 of line number and 2 of address.
inline constexpr unsigned debugWideFormatVersion = 61;

/// The header checksum: for each byte, the 16-bit sum is rotated left by one bit, then the byte
/// is added.
std::uint16_t headerChecksum(std::string_view bytes);
/// The complete header of a debug file (length characters, flags with bit 0 set, checksum);
/// empty when the version (in hundredths) is above 999 or the header would be too long for its
/// length characters.
std::string debugFileHeader(const char* description, unsigned version, std::uint16_t flags,
                            const char* copyright);

/// Creates the debug information file and writes its header; nullptr when that fails. The file
/// is kept whole until it is closed.
std::unique_ptr<OutputFile> openDebugFile(Host& host, const std::string& name);
/// What the run's debug file holds so far (it is written when it is closed); empty without one.
std::string_view debugBytesSoFar(const Assembler& as);
/// Writes the processor tag after the header.
void writeProcessorTag(Assembler& as);
/// Puts the run's processor tag in place of the one written, in a held file.
void rewriteProcessorTag(Assembler& as);
/// Appends a source file's name record (pass 1).
void recordSourceFile(Assembler& as, const std::string& name);
/// Writes the 0 byte that ends the list of file names, and the one that ends the symbol section.
void endDebugList(Assembler& as);
/// Appends a symbol's record: name, flags, and the value in 2 bytes, or 4 when flags bit 7 is set.
void recordSymbol(Assembler& as, const Symbol& symbol);

/// Symbol records on their way to the debug file, gathered and written in large pieces rather
/// than one write each.
class DebugSymbolRecords {
public:
  /// Adds a symbol's record as recordSymbol writes it; writes what is gathered once it is large.
  void add(Assembler& as, const Symbol& symbol);
  /// Writes what is gathered.
  void flush(Assembler& as);

private:
  std::unique_ptr<char[]> pending_; ///< allocated with the first record
  std::size_t length_ = 0;          ///< bytes gathered in pending_
};
/// Remembers the source line of the code at address (pass 2; the first record wins).
void recordLine(Assembler& as, std::uint16_t address, std::int32_t fileNumber, std::uint32_t line);
/// Writes the line section and the final 0 byte.
void finishDebugFile(Assembler& as);

} // namespace zelk
