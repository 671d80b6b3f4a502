#pragma once

#include <cstdint>
#include <string>

namespace zelk::test {

// What the tests of the real host do to files beyond what the host itself does; each system's
// host test file (src/host/posix_files_test.cpp, src/host/windows_files_test.cpp) makes them so.

/// Makes a file of size bytes, sparse where the system can, holding text at offset; false on a
/// failure.
bool makeSparseFile(const std::string& name, std::uint64_t size, std::uint64_t offset,
                    const std::string& text);
/// Gives an existing file a second name (a hard link); false on a failure.
bool linkFile(const std::string& existing, const std::string& name);
/// Sets a file's modification time, in the units of FileIdentity::modified; false on a failure.
bool setModified(const std::string& name, std::int64_t modified);
/// The units of FileIdentity::modified in one second.
std::int64_t modifiedUnitsPerSecond();
/// Moves a file over another one, which it replaces; false on a failure.
bool replaceFile(const std::string& from, const std::string& to);

} // namespace zelk::test
