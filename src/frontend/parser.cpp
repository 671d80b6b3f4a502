#include "frontend/parser.h"

#include "driver/assembler.h"

namespace zelk {

bool parseOperand(Assembler& as) {
  (void)as;
  return false;
}

} // namespace zelk
