#pragma once

#include "core/options.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// The option-help rows the object writers contribute, ending with an empty entry.
inline constexpr const char* objectHelpRows[] = {
    "-s1 -s   : Write s-records instead of binary file",
    "-s2      : Write intel-hex file instead of binary file",
    nullptr,
};

/// Default extensions of the object formats (binary, S-records, Intel hex).
inline constexpr const char* objectExtensions[objectFormatCount] = {".bin", ".s19", ".hex"};

/// Writes the object file objectName in format from the image, covering addresses below size,
/// and leaves it closed in the run's objectFile, to be committed when the run has succeeded. A
/// failed write ends the run with exit code 2, leaving an earlier file of that name as it was.
void writeObjectFile(Assembler& as, ObjectFormat format, std::uint32_t size);

} // namespace zelk
