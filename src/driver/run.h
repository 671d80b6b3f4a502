#pragma once

#include "core/diagnostic_state.h"
#include "core/name_observer.h"
#include "core/paths.h"
#include "host/host.h"

#include <string>
#include <vector>

namespace zelk {

/// Runs the assembler with the command-line arguments (without the program name) on host and
/// returns the exit code. Paths::Reference takes the general path alone, in a build with
/// ZELK_PATH_SWITCH (pathSwitchBuild); no option of the command line reaches it, only the tests
/// and the fuzz target, which compare both.
int runAssembler(Host& host, const std::vector<std::string>& arguments, Paths paths = defaultPaths);

/// Runs the assembler as above and hands every diagnostic of the run (errors, warnings, the
/// stop at --max-errors) to collector as well, when it is not null: the way for a program that
/// embeds ZELK to read them as records. The console and the listing get them as usual.
int runAssembler(Host& host, const std::vector<std::string>& arguments,
                 DiagnosticConsumer* collector, Paths paths = defaultPaths);

/// Runs the assembler as above and also tells names, when it is not null, where pass 1 defines
/// and uses each name, and at the end the symbol table, whatever the outcome: the way for a
/// program that embeds ZELK (an editor's server) to know the program's names.
int runAssembler(Host& host, const std::vector<std::string>& arguments,
                 DiagnosticConsumer* collector, NameObserver* names, Paths paths = defaultPaths);

} // namespace zelk
