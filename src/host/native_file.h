#pragma once

#include "host/host.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
  /// A replacement (see createNative) is not in its place yet.
  virtual bool close() = 0;
  /// After a close without error, puts a replacement in the place of the file it replaces;
  /// false when that fails. True at once for a file written in place. A replacement that is
  /// not committed goes with the object, leaving nothing behind.
  virtual bool commit() = 0;
  /// The identity of the open file: for a file opened for reading, as it was opened; nothing
  /// when the system cannot tell.
  virtual std::optional<FileIdentity> identity() = 0;
};

/// The two console streams.
enum class StandardStream { Output, Error };

/// Writes all of data to a console stream, unchanged (no line-end translation); false on a
/// failure.
bool writeStandard(StandardStream stream, const char* data, std::size_t size);

/// Reads up to size bytes of standard input into buffer: the count, 0 at the end of the input
/// (or on an error). A pipe or a file is waited for; a terminal is not: nothing when nothing
/// has been typed yet.
std::optional<std::size_t> readStandardInput(char* buffer, std::size_t size);

/// Opens a regular file for reading as the host finds names; nullptr when there is no such
/// readable file (nothing, a directory, a device, a pipe).
std::unique_ptr<NativeFile> openNativeRead(const std::string& name);

/// What the outputs of one host share, found out at the first of them and kept by the host.
struct NativeOutputs {
  bool prepared = false;     ///< the process is set up for writing outputs
  bool unnamedFiles = false; ///< a file without a name can be given one when it is committed
  int process = 0; ///< the process's number, which names files beside a target; 0: not asked
};

/// Creates a file for writing, as Host::create describes: for a regular file (existing or
/// new, at the end of any symbolic links) a replacement in the same directory, put in its
/// place by commit; a device opened to be written in place. A write past a file-size limit
/// fails like any other. nullptr on a failure.
std::unique_ptr<NativeFile> createNative(const std::string& name, NativeOutputs& outputs);

/// True when two names lead to one regular file, as Host::sameFile describes.
bool sameNativeFile(const std::string& first, const std::string& second);

/// The name under which openNativeRead finds name, with the case of the file system; nothing
/// when it finds no file there.
std::optional<std::string> foundNativeName(const std::string& name);

/// True when a console stream is a terminal that shows colours written as escape sequences.
bool showsColor(StandardStream stream);

} // namespace zelk
