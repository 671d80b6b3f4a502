#pragma once

#include "host/host.h"

#include <map>
#include <set>
#include <string>

namespace zelk {

/// An in-memory host for tests and fuzzing: files are strings, the console is captured.
/// Names are found exactly, or else by a unique match of the whole name without regard to case.
/// Output files behave as on the real host: a regular file is written aside (in writing) and
/// takes its place in files only when committed; a device is written in place.
class MemoryHost : public Host {
public:
  std::map<std::string, std::string> files;   ///< regular files by name
  std::map<std::string, std::string> writing; ///< regular files being written, not yet in place
  std::set<std::string> directories;          ///< names that are directories
  std::set<std::string> devices;              ///< names that are devices (writable, never regular)
  std::map<std::string, std::string> deviceData; ///< what was written to each device
  std::set<std::string> fullDevices;             ///< files whose writes fail, as on a full disk
  std::set<std::string> uncreatable;             ///< names that cannot be created
  std::set<std::string> unplaceable;             ///< names whose commit fails
  std::map<std::string, std::string> variables;  ///< the environment
  std::string out;                               ///< everything written to standard output
  std::string err;                               ///< everything written to standard error
  bool errTerminal = false;                      ///< standard error is a colour terminal
  std::string in;                                ///< standard input, read from inRead on
  std::size_t inRead = 0;                        ///< the bytes of in read so far

  void writeOut(const char* data, std::size_t size) override;
  void writeErr(const char* data, std::size_t size) override;
  void flushOut() override {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name) override;
  bool sameFile(const std::string& first, const std::string& second) override;
  std::optional<std::string> environment(const char* name) override;
  std::optional<std::string> foundName(const std::string& name) override { return findFile(name); }
  bool errShowsColor() const override { return errTerminal; }
  bool errLineOpen() const override { return !err.empty() && err.back() == '\r'; }
  InputByte readIn(char& byte) override;

  /// The name of a regular file matching name, exactly or without regard to case.
  std::optional<std::string> findFile(const std::string& name) const;
  /// The identity of a file of the given name and content: the name stands for the file's
  /// number and the content's hash for its modification time.
  static FileIdentity identityOf(const std::string& name, const std::string& content);
};

} // namespace zelk
