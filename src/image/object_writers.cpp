#include "image/object_writers.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholder until the object writers are built.
void writeObjectFile(Assembler& as, int format, std::uint32_t size) {
  (void)as;
  (void)format;
  (void)size;
}

} // namespace zelk
