#pragma once

#include <cstdint>
#include <string>

namespace zelk {

/// What opens the scope that local labels (names that begin with a dot) belong to outside a
/// macro expansion. Inside an expansion the scope is always the expansion.
enum class LocalScopeRule : std::uint8_t {
  Off,      ///< a name that begins with a dot is an ordinary name
  ByLabel,  ///< every ordinary address label opens a scope of its name
  ByOpening ///< only openLocalScope opens one (a dialect's sections, for instance)
};

/// The scope of local labels: how it is chosen, and the one outside macro expansions.
struct LocalScopeState {
  LocalScopeRule rule = LocalScopeRule::Off;
  std::string scope; ///< the name local labels outside expansions are prefixed with

  bool enabled() const { return rule != LocalScopeRule::Off; }
};

} // namespace zelk
