#include "sim/terminal.h"

namespace zelk {

// The console of Windows is not driven as a terminal: the board reads standard input as a
// stream and the debugger reads its commands a line at a time from it.
std::unique_ptr<Terminal> Terminal::open() { return nullptr; }

} // namespace zelk
