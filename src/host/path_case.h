#pragma once

#include <optional>
#include <string>

namespace zelk {

/// Finds the existing path that matches name, exactly or else without regard to case, one
/// component at a time (a component with several case-insensitive matches matches none);
/// backslashes then separate directories as slashes do. The POSIX host opens files this way,
/// since its file system tells names of different case apart.
/// With allowNewLast the last component is taken as written (a file about to be created).
std::optional<std::string> resolvePathCase(const std::string& name, bool allowNewLast);

} // namespace zelk
