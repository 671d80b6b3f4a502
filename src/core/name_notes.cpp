/*
 * Locates a name met in pass 1 and hands it to the observer.
 */
#include "core/name_notes.h"

#include "core/assembler.h"
#include "core/gnu_diagnostics.h"

namespace zelk {

void noteName(Assembler& as, NameRole role, std::string_view name, const char* at,
              std::string_view written) {
  if (as.run.pass != 1 || as.input.empty() || name.empty())
    return;
  // Kept in a local because the note only views its file text during the call.
  StatementPlace place = statementPlace(as, at);
  as.names->noteName({role, name, written.empty() ? name : written, place.file, place.line,
                      place.column, as.input.top().isMacro()});
}

} // namespace zelk
