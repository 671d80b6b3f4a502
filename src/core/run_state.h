#pragma once

#include "host/host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

/// The program's name and version as shown in banners and page headers (38 characters).
inline constexpr char programTitle[] = "ZELK Assembler for M6800/1/2/3 [1.30].";
/// The copyright line that follows the title in banners and wide page headers (40 characters).
inline constexpr char copyrightText[] = "Copyright (c) 2026, the ZELK developers.";

static_assert(sizeof programTitle - 1 == 38);
static_assert(sizeof copyrightText - 1 == 40);

/// Where a statement placed its bytes: its address and how many.
struct Placement {
  std::uint16_t address = 0;
  std::uint16_t count = 0;

  bool operator==(const Placement&) const = default;
};

/// What pass 2 compares with pass 1: the placement of every statement that placed bytes, in
/// order.
struct PassAgreement {
  std::vector<Placement> placements; ///< noted in pass 1
  std::size_t compared = 0;          ///< placements pass 2 has reached
};

/// Bits of RunState::extraRows.
inline constexpr std::uint8_t rowsOfExtensions = 1;
inline constexpr std::uint8_t rowsOfClassicLayout = 2;
/// The mnemonics only the run's processor has (the HD6301's), set with the processor.
inline constexpr std::uint8_t rowsOfProcessor = 4;

/// The state of the run as a whole: pass, counts, outputs and the listing's page state.
struct RunState {
  int pass = 0;                              ///< 1 or 2
  std::uint32_t errorCount = 0;              ///< errors of the current pass
  std::uint32_t linesRead = 0;               ///< source lines read in the current pass
  std::int32_t listingLevel = 0;             ///< the listing is produced while above 0
  OutputFile* listing = nullptr;             ///< the listing output (a file or standard output)
  bool listingIsConsole = false;             ///< the listing goes to standard output (-l-)
  std::unique_ptr<OutputFile> listingStream; ///< owns the listing output
  std::string listingFileName;               ///< name of the listing file, for write-error messages
  std::unique_ptr<OutputFile> debugFile;     ///< the debug information output, or none
  bool debugReadable = false; ///< the debug file has its symbol section whole: it can be read
  std::unique_ptr<OutputFile> objectFile; ///< the object, written and closed, to be committed
  std::string subtitle;                   ///< caption of the second page-header line
  int pageNumber = 0;                     ///< number of the current page, the first is 1
  int pageLine = -1;                      ///< lines on the current page; -1 requests a new page
  bool listingUsed = false;               ///< a listing line was counted since the pass began
  PassAgreement agreement;                ///< where pass 1 placed bytes, for pass 2
  /// The extensions are on: --extensions, or "#extensions" read so far in the pass.
  bool extensions = false;
  /// The tables of mnemonics and directives found before the main one (one test for the
  /// usual run, which has none): rowsOfExtensions, rowsOfClassicLayout, rowsOfProcessor.
  std::uint8_t extraRows = 0;
};

} // namespace zelk
