#include "image/usage_map.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholder until the usage map is built.
void writeMemoryMap(Assembler& as, std::uint32_t size) {
  (void)as;
  (void)size;
}

} // namespace zelk
