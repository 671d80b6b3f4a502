#pragma once

#include "dis/control_file.h"
#include "isa/instruction_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

/// The bytes a program file put into memory, and which addresses it set.
struct ImageView {
  const std::uint8_t* bytes;  ///< 64 KiB
  const std::uint8_t* loaded; ///< 64 KiB of flags, non-zero where the file put a byte
};

/// How the source is written.
struct DisassemblerSettings {
  Processor cpu = Processor::M6800;
  const char* cpuName = "6800"; ///< as the user named it, for the source's head
  bool motorola = false;        ///< the classic Motorola layout (zelk --motorola)
  std::string imageName;        ///< named in the source's head
};

/// Disassembles the image into a source that zelk (with --cpu for the processor, and
/// --motorola for the classic layout) assembles back to the same bytes at the same addresses.
/// The code is followed from the processor's interrupt vectors that the image sets and from
/// the controls' entry points; branch and jump targets and the addresses operands name get labels
/// (the controls' and names' first, then Lhhhh); what no path reaches is data.
std::string disassembleImage(const ImageView& image, const DisassemblerSettings& settings,
                             const Controls& controls, const std::vector<AddressName>& names);

} // namespace zelk
