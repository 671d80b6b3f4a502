#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

/// A file of the operating system as it is opened, read and written there, without a buffer:
/// the part of a file that differs between hosts. The real host buffers it.
class NativeFile {
public:
  virtual ~NativeFile() = default;
  /// Reads up to size bytes into buffer; the count, 0 at the end of the file or on an error.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  /// Writes all of data; false when any part of it could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
  /// Moves to an absolute offset; false when that is impossible.
  virtual bool seek(std::uint64_t offset) = 0;
  /// Closes the file; false when that failed (the system may report a held-back write here).
  virtual bool close() = 0;
};

/// The two console streams.
enum class StandardStream { Output, Error };

/// Writes all of data to a console stream, unchanged (no line-end translation); false on a
/// failure.
bool writeStandard(StandardStream stream, const char* data, std::size_t size);

/// Opens a regular file for reading as the host finds names; nullptr when there is no such
/// readable file (nothing, a directory, a device, a pipe).
std::unique_ptr<NativeFile> openNativeRead(const std::string& name);

/// Creates or empties a file for writing, or opens a device for writing; nullptr on a failure.
std::unique_ptr<NativeFile> createNative(const std::string& name);

/// True when name is a regular file (not a device, a directory or nothing).
bool isNativeRegularFile(const std::string& name);

/// Removes a regular file.
void removeNativeFile(const std::string& name);

} // namespace zelk
