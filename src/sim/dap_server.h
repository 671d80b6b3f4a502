#pragma once

namespace zelk {

class Host;

/// zelk-sim --dap: the Debug Adapter Protocol on standard input and output, until the client
/// disconnects or its input ends; returns the exit code (0, or that of the program's stop).
int runDebugAdapter(Host& host);

} // namespace zelk
