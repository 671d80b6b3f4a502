#include "frontend/actions.h"

#include "driver/assembler.h"

namespace zelk {

ErrorCode runAction(Assembler& as, Action action, std::int16_t argument) {
  (void)as;
  (void)action;
  (void)argument;
  return ErrorCode::None;
}

} // namespace zelk
