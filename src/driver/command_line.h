#pragma once

#include <string>
#include <vector>

namespace zelk {

struct Assembler;

/// The option help table: the general rows, then the processor and object-format rows,
/// sorted by option letter, '-' before '+', then by text.
std::vector<const char*> optionHelpRows();
/// The option letters for the usage line, e.g. "-DIcghilmnopqstuvwxz".
std::string usageSummary(const std::vector<const char*>& rows);

/// The long options as the help shows them ("--help", "--deps FILE"), sorted by name.
std::vector<const char*> longOptionUsages();

/// Reads the arguments into as.options, entering -D labels at once. Prints the help, the
/// usage line or an option error and throws RunAbort{1} where the command line asks for it.
void parseCommandLine(Assembler& as, const std::vector<std::string>& arguments);

} // namespace zelk
