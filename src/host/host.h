#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The printf family of MinGW's C runtime is the C99 one (its C++ library asks for it), which GCC
// checks as gnu_printf there, printf naming the system's older family; elsewhere it is printf.
#ifdef _WIN32
#define ZELK_PRINTF_FORMAT(formatAt, firstAt) __attribute__((format(gnu_printf, formatAt, firstAt)))
#else
#define ZELK_PRINTF_FORMAT(formatAt, firstAt) __attribute__((format(printf, formatAt, firstAt)))
#endif

namespace zelk {

/// A file opened for reading.
class InputFile {
public:
  virtual ~InputFile() = default;
  /// Reads up to size bytes into buffer; returns the count, 0 at the end of the file or on error.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  /// Moves to an absolute offset; false when that is impossible.
  virtual bool seek(std::uint64_t offset) = 0;
};

/// A file created for writing. Writes are buffered; the first failure is remembered.
class OutputFile {
public:
  virtual ~OutputFile() = default;
  /// Appends size bytes.
  virtual void write(const char* data, std::size_t size) = 0;
  /// Writes out what is buffered and closes; false when any write or the close failed.
  virtual bool close() = 0;
};

/// The platform under the assembler: console streams, files and the environment.
class Host {
public:
  virtual ~Host() = default;
  /// Writes to standard output (messages, and the listing with -l-).
  virtual void writeOut(const char* data, std::size_t size) = 0;
  /// Writes to standard error (progress lines).
  virtual void writeErr(const char* data, std::size_t size) = 0;
  /// Writes out what is buffered for standard output.
  virtual void flushOut() = 0;
  /// True once a write to standard output has failed (the listing with -l- is then incomplete).
  virtual bool outFailed() const { return false; }
  /// Opens a regular file for reading, finding its name without regard to case when the exact
  /// name does not exist; nullptr when there is no such readable file.
  virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
  /// Creates (or truncates) a file for writing; nullptr when that fails.
  virtual std::unique_ptr<OutputFile> create(const std::string& name) = 0;
  /// True when name resolves to a regular file (not a device, a directory or nothing).
  virtual bool isRegularFile(const std::string& name) = 0;
  /// Removes a file; used only for regular files left incomplete by a failed write.
  virtual void removeFile(const std::string& name) = 0;
  /// The value of an environment variable, or nothing when it is not set.
  virtual std::optional<std::string> environment(const char* name) = 0;
};

/// An output file that writes to the host's standard output (the listing with -l-).
std::unique_ptr<OutputFile> consoleOutput(Host& host);

/// Formats like printf and writes the result to standard output.
void printOut(Host& host, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Formats like printf and writes the result to standard error.
void printErr(Host& host, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Formats like printf and writes the result to a file.
void printTo(OutputFile& file, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Formats like printf into a string.
std::string formatText(const char* format, ...) ZELK_PRINTF_FORMAT(1, 2);

} // namespace zelk
