#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The printf family of MinGW's C runtime is the C99 one (its C++ library asks for it), which GCC
// checks as gnu_printf there, printf naming the system's older family; Clang, and GCC
// elsewhere, check it as printf.
#if defined(_WIN32) && !defined(__clang__)
#define ZELK_PRINTF_FORMAT(formatAt, firstAt) __attribute__((format(gnu_printf, formatAt, firstAt)))
#else
#define ZELK_PRINTF_FORMAT(formatAt, firstAt) __attribute__((format(printf, formatAt, firstAt)))
#endif

namespace zelk {

/// What tells one file from another, and shows when a file has changed: the device and the
/// file's number on it name the file; its size and modification time follow its content.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0; ///< in the host's own units, as fine as it keeps them

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// A file opened for reading.
class InputFile {
public:
  virtual ~InputFile() = default;
  /// Reads up to size bytes into buffer; returns the count, 0 at the end of the file or on error.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  /// Moves to an absolute offset (64 bits: a source may be larger than 4 GiB); false when that is
  /// impossible.
  virtual bool seek(std::uint64_t offset) = 0;
  /// The identity of the open file, as it was opened (a run asks right after the open); nothing
  /// when the host cannot tell.
  virtual std::optional<FileIdentity> identity() = 0;
};

/// A file created for writing. Writes are buffered; the first failure is remembered.
///
/// A regular file is written as a new file beside the one it replaces and takes that file's
/// place, whole, only when it is committed; until then whatever had the name stays as it was,
/// and a file that is never committed goes with its handle, leaving nothing behind. A device (a
/// serial port, the null device, a full device) is written in place and never removed.
class OutputFile {
public:
  virtual ~OutputFile() = default;
  /// Appends size bytes.
  virtual void write(const char* data, std::size_t size) = 0;
  /// Writes out what is buffered and closes; false when any write or the close failed. A regular
  /// file is not in its place yet.
  virtual bool close() = 0;
  /// After a close without error, puts the file in its place; false when that fails (the file
  /// then goes as if never committed). Nothing to do for a device.
  virtual bool commit() = 0;
};

/// What a read of one byte of standard input found.
enum class InputByte : std::uint8_t {
  Read,   ///< a byte was read
  NotYet, ///< standard input is a terminal and nothing has been typed yet
  End,    ///< the input has ended (or there is none)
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
  /// Creates a file for writing (see OutputFile), exactly as named; a symbolic link is followed
  /// to the file it leads to, which is written and replaced in its place, the link kept.
  /// nullptr when that fails.
  virtual std::unique_ptr<OutputFile> create(const std::string& name) = 0;
  /// True when the two names lead to one regular file, so that writing one would replace what
  /// the other holds: the same existing file (however it is named, through links too), or the
  /// same new name in the same directory. Devices never count: any outputs may share one.
  virtual bool sameFile(const std::string& first, const std::string& second) = 0;
  /// The value of an environment variable, or nothing when it is not set.
  virtual std::optional<std::string> environment(const char* name) = 0;
  /// The name under which openRead finds name, with the case and the separators the file
  /// system gives it, for messages and files that other tools open; nothing when no file is
  /// found.
  virtual std::optional<std::string> foundName(const std::string& name) = 0;
  /// True when standard error is a terminal that shows colours written as escape sequences.
  virtual bool errShowsColor() const { return false; }
  /// True when the last text written to standard error ended in a carriage return, as a
  /// progress line does, so that the next text would begin on that line.
  virtual bool errLineOpen() const { return false; }
  /// Reads one byte of standard input. A pipe or a file is waited for, after what is buffered
  /// for standard output has been written out; a terminal is not waited for (NotYet). A host
  /// without an input has reached its end.
  virtual InputByte readIn(char& byte) {
    (void)byte;
    return InputByte::End;
  }
};

/// An output file that writes to the host's standard output (the listing with -l-).
std::unique_ptr<OutputFile> consoleOutput(Host& host);

/// Formats like printf and writes the result to standard output.
void printOut(Host& host, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Formats like printf and writes the result to standard error.
void printErr(Host& host, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Writes out what is buffered for standard output and returns status; when a write to standard
/// output failed (a full disk, a closed pipe), says so on standard error, as "program: can't
/// write standard output.", and returns 2 instead, so that a lost report never passes for one.
int finishStandardOutput(Host& host, const char* program, int status);
/// Formats like printf and writes the result to a file.
void printTo(OutputFile& file, const char* format, ...) ZELK_PRINTF_FORMAT(2, 3);
/// Formats like printf into a string.
std::string formatText(const char* format, ...) ZELK_PRINTF_FORMAT(1, 2);

} // namespace zelk
