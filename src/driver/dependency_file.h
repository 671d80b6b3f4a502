#pragma once

#include <string>
#include <vector>

namespace zelk {

struct Assembler;

/// A file name as make reads it in a rule: a blank (and the backslashes before it) escaped with
/// backslashes, "$" as "$$", "#" as "\#".
std::string makeEscaped(const std::string& name);

/// The make rule of a run: targets (as written), then the source and the included files as
/// prerequisites (escaped, each once, in the order given), then an empty rule for each included
/// file, so that make goes on when one of them is deleted.
std::string dependencyRule(const std::vector<std::string>& targets, const std::string& source,
                           const std::vector<std::string>& included);

/// Writes the dependency file (--deps) of a run that succeeded, placed whole as the other
/// outputs are; false, the error printed, when it cannot be made or written.
bool writeDependencyFile(Assembler& as);

} // namespace zelk
