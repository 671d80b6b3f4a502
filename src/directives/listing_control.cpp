#include "directives/listing_control.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until these directives are built.
ErrorCode listingControl(Assembler&, std::uint16_t) { return ErrorCode::None; }

} // namespace zelk
