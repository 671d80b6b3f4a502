#include "driver/run.h"

#include "driver/assembler.h"
#include "driver/run_abort.h"

namespace zelk {

int runAssembler(Host& host, const std::vector<std::string>& arguments) {
  try {
    Assembler as(host);
    (void)arguments;
    return exitcode::success;
  } catch (const RunAbort& abort) {
    host.flushOut();
    return abort.exitCode;
  }
}

} // namespace zelk
