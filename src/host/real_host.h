#pragma once

#include "host/host.h"
#include "host/native_file.h"

#include <chrono>
#include <string>
#include <vector>

namespace zelk {

/// The host of the operating system: its files, standard output and standard error, with
/// buffers over them. The files are the system's own (native_file.h): on a POSIX system a
/// name that does not exist is looked up again without regard to case, one path component at
/// a time, with backslashes read as directory separators, and an exact name always wins; on
/// Windows the file system finds names without regard to case itself. Write errors of any
/// kind, a file-size limit included, reach the run as failed writes.
class RealHost final : public Host {
public:
  RealHost();
  ~RealHost() override;
  RealHost(const RealHost&) = delete;
  RealHost& operator=(const RealHost&) = delete;

  void writeOut(const char* data, std::size_t size) override;
  void writeErr(const char* data, std::size_t size) override;
  void flushOut() override;
  bool outFailed() const override { return outFailed_; }
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name) override;
  bool sameFile(const std::string& first, const std::string& second) override;
  std::optional<std::string> environment(const char* name) override;
  std::optional<std::string> foundName(const std::string& name) override;
  bool errShowsColor() const override;
  bool errLineOpen() const override { return errLineOpen_; }
  InputByte readIn(char& byte) override;

private:
  // Write out what is buffered for one stream.
  void flushOutBuffer();
  void flushErr();

  // At most one of the two buffers holds text at any time: a write to one stream first writes
  // out the other's, so the two streams keep their order on a shared terminal.
  std::vector<char> outBuffer_;
  std::vector<char> errBuffer_;
  // The clock's epoch, so that the first progress line goes out at once.
  std::chrono::steady_clock::time_point lastErrFlush_;
  bool outFailed_ = false;
  bool errLineOpen_ = false;
  // What the output files share, found out at the first.
  NativeOutputs outputs_;
  // Standard input, read in blocks.
  std::vector<char> inBuffer_;
  std::size_t inNext_ = 0;
  bool inEnded_ = false;
};

} // namespace zelk
