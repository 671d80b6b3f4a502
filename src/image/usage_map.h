#pragma once

#include <cstdint>

namespace zelk {

struct Assembler;

/// Writes the memory usage map of the addresses below size to the listing.
void writeMemoryMap(Assembler& as, std::uint32_t size);

} // namespace zelk
