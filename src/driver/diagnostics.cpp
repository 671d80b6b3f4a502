/*
 * Counts an error and returns to the caller, or throws RunAbort to end the run with an exit code.
 */
#include "driver/diagnostics.h"

#include "driver/assembler.h"
#include "driver/run_abort.h"

namespace zelk {

void reportError(Assembler& as, ErrorCode code) {
  // passTwo zeroes this count, so finishRun reports pass 2 errors alone.
  ++as.run.errorCount;
  as.lexer.scanPos = emptyText;
  as.lexer.lineState = LineState::Reading;
  if (code == ErrorCode::NoMemory)
    throw RunAbort{exitcode::noMemory};
}

void internalError(Assembler& as, const std::string& text) {
  as.host.writeOut(text.data(), text.size());
  throw RunAbort{exitcode::internal};
}

} // namespace zelk
