#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

struct Assembler;

/// Where a name stands in a rule: before its colon, or after it.
enum class RulePlace : std::uint8_t { Target, Prerequisite };

/// A file name as make reads it at place in a rule: a blank and "#" (and the backslashes before
/// them) escaped with backslashes, "$" as "$$", ":" as "\:", and "%" as "\%" in a target;
/// nothing when make has no way to read it in every place (";", "=", a tab, a line end).
std::optional<std::string> makeEscaped(const std::string& name, RulePlace place);

/// The make rule of a run: targets (as written), then the source and the included files as
/// prerequisites (escaped, each once, in the order given), then an empty rule for each included
/// file, so that make goes on when one of them is deleted.
/// Nothing, with the name that make cannot read in error, when a name cannot be written.
std::optional<std::string> dependencyRule(const std::vector<std::string>& targets,
                                          const std::string& source,
                                          const std::vector<std::string>& included,
                                          std::string& error);

/// Writes the dependency file (--deps) of a run that succeeded, placed whole as the other
/// outputs are; false, the error printed, when it cannot be made or written.
bool writeDependencyFile(Assembler& as);

} // namespace zelk
