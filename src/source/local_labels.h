#pragma once

#include <cstddef>
#include <string_view>

namespace zelk {

struct Assembler;

/// Room for the full name of a local label: a scope and a name of up to 31 characters each,
/// a macro's scope its name and invocation number.
inline constexpr std::size_t maxLocalLabelName = 95;

/// Starts a pass: the extensions as the command line asks for them, no scope open.
void startLocalScopes(Assembler& as);
/// Turns the extensions on for the rest of the pass ("#extensions" in the source).
void enableExtensions(Assembler& as);
/// Whether name is a local label: it begins with a dot and local labels are on.
inline bool isLocalLabel(bool enabled, std::string_view name) {
  return enabled && !name.empty() && name[0] == '.';
}
/// The full name of the local label name in the current scope, written into buffer (room for
/// maxLocalLabelName characters and a NUL); empty when it would be longer.
std::string_view localLabelName(const Assembler& as, std::string_view name, char* buffer);
/// Notes an ordinary address label: under the rule ByLabel it opens the scope of the local
/// labels after it, unless it stands in a macro expansion, whose scope is its own.
void noteOrdinaryLabel(Assembler& as, std::string_view label);
/// Opens the scope name for the local labels outside macro expansions from here on.
void openLocalScope(Assembler& as, std::string_view name);

} // namespace zelk
