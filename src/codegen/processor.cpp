#include "codegen/processor.h"

#include "driver/assembler.h"

namespace zelk {

const char* selectProcessor(Assembler& as) {
  (void)as;
  return nullptr;
}

} // namespace zelk
