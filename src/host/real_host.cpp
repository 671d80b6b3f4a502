#include "host/real_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;

// Progress lines come thousands of times a second on a long source; standard error gets them
// at most this often (and whenever standard output is written), the same bytes in fewer writes.
constexpr std::chrono::milliseconds errFlushInterval{50};

// Writes all of data to a descriptor, retrying after interruptions; false on any failure.
bool writeAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

class PosixInputFile final : public InputFile {
public:
  explicit PosixInputFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixInputFile() override { ::close(descriptor_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  // Reads come in windows of a few KiB; the file is read in larger blocks and the windows are
  // served from the block, so a long source costs a few hundred system calls, not thousands.
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t total = 0;
    while (total < size) {
      if (next_ == end_ && !refill())
        break;
      std::size_t count = std::min(size - total, end_ - next_);
      std::memcpy(buffer + total, block_.get() + next_, count);
      next_ += count;
      total += count;
    }
    return total;
  }

  // A seek into the block in hand (the usual case: to where the last read ended) moves within
  // it; any other drops the block.
  bool seek(std::uint64_t offset) override {
    if (offset >= blockOffset_ && offset - blockOffset_ <= end_) {
      next_ = static_cast<std::size_t>(offset - blockOffset_);
      return true;
    }
    if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
      return false;
    blockOffset_ = offset;
    next_ = end_ = 0;
    return true;
  }

private:
  static constexpr std::size_t blockSize = 64 * 1024;

  // Reads the next block after the one in hand; false at the end of the file or on an error.
  bool refill() {
    if (block_ == nullptr)
      block_ = std::make_unique<char[]>(blockSize);
    blockOffset_ += end_;
    next_ = end_ = 0;
    while (end_ < blockSize) {
      ssize_t got = ::read(descriptor_, block_.get() + end_, blockSize - end_);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      end_ += static_cast<std::size_t>(got);
    }
    return end_ > 0;
  }

  std::unique_ptr<char[]> block_;
  std::uint64_t blockOffset_ = 0; // the file offset of block_[0]
  std::size_t next_ = 0;          // the next byte to hand out
  std::size_t end_ = 0;           // the bytes in the block
  int descriptor_;
};

class PosixOutputFile final : public OutputFile {
public:
  PosixOutputFile() : buffer_(std::make_unique_for_overwrite<char[]>(outputBufferSize)) {}
  ~PosixOutputFile() override { close(); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  // Takes the file once it is open; made before, the handle leaves no file behind when there
  // is no memory for it.
  void adopt(int descriptor) { descriptor_ = descriptor; }

  // Every listing line comes through here: the usual write is one bounds test and a copy.
  void write(const char* data, std::size_t size) override {
    if (descriptor_ < 0 || failed_)
      return;
    if (size > outputBufferSize - used_) {
      flush();
      if (size >= outputBufferSize) {
        failed_ = failed_ || !writeAll(descriptor_, data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }

  bool close() override {
    if (descriptor_ < 0)
      return !failed_;
    flush();
    if (::close(descriptor_) != 0)
      failed_ = true;
    descriptor_ = -1;
    return !failed_;
  }

private:
  void flush() {
    if (!failed_ && used_ > 0)
      failed_ = !writeAll(descriptor_, buffer_.get(), used_);
    used_ = 0;
  }

  int descriptor_ = -1;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of directory whose name equals component without regard to case.
std::optional<std::string> findCaseInsensitive(const std::string& directory,
                                               const std::string& component) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr)
    return std::nullopt;
  std::optional<std::string> match;
  bool ambiguous = false;
  while (dirent* entry = ::readdir(listing)) {
    if (::strcasecmp(entry->d_name, component.c_str()) != 0)
      continue;
    if (match)
      ambiguous = true;
    match = entry->d_name;
  }
  ::closedir(listing);
  if (ambiguous)
    return std::nullopt;
  return match;
}

} // namespace

std::optional<std::string> resolvePathCase(const std::string& written, bool allowNewLast) {
  if (written.empty())
    return std::nullopt;
  if (exists(written))
    return written;
  // Sources written on hosts whose directories are separated by backslashes name their
  // include files that way; a name that does not exist as written is read with slashes.
  std::string name = written;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string resolved = name[0] == '/' ? "/" : "";
  std::size_t start = name[0] == '/' ? 1 : 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    bool last = end == std::string::npos;
    std::string component = name.substr(start, last ? std::string::npos : end - start);
    start = last ? name.size() + 1 : end + 1;
    if (component.empty() || component == "." || component == "..") {
      if (!component.empty())
        resolved += component;
      if (!last)
        resolved += '/';
      continue;
    }
    std::string candidate = resolved + component;
    if (!exists(candidate)) {
      if (last && allowNewLast)
        return candidate;
      std::optional<std::string> match = findCaseInsensitive(resolved, component);
      if (!match)
        return std::nullopt;
      candidate = resolved + *match;
    }
    resolved = candidate;
    if (!last)
      resolved += '/';
  }
  return resolved;
}

RealHost::RealHost() { outBuffer_.reserve(outputBufferSize); }

RealHost::~RealHost() { flushOut(); }

void RealHost::writeOut(const char* data, std::size_t size) {
  flushErr();
  if (outBuffer_.size() + size > outputBufferSize)
    flushOutBuffer();
  if (size >= outputBufferSize) {
    outFailed_ = !writeAll(STDOUT_FILENO, data, size) || outFailed_;
    return;
  }
  outBuffer_.insert(outBuffer_.end(), data, data + size);
}

void RealHost::writeErr(const char* data, std::size_t size) {
  flushOutBuffer();
  errBuffer_.insert(errBuffer_.end(), data, data + size);
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now - lastErrFlush_ >= errFlushInterval || errBuffer_.size() >= outputBufferSize) {
    flushErr();
    lastErrFlush_ = now;
  }
}

void RealHost::flushOut() {
  flushErr();
  flushOutBuffer();
}

void RealHost::flushOutBuffer() {
  if (!outBuffer_.empty())
    outFailed_ = !writeAll(STDOUT_FILENO, outBuffer_.data(), outBuffer_.size()) || outFailed_;
  outBuffer_.clear();
}

void RealHost::flushErr() {
  if (!errBuffer_.empty())
    writeAll(STDERR_FILENO, errBuffer_.data(), errBuffer_.size());
  errBuffer_.clear();
}

std::unique_ptr<InputFile> RealHost::openRead(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, false);
  if (!path)
    return nullptr;
  // Opened without waiting, so that a named pipe with no writer is refused like any other file
  // that is not a regular one instead of blocking the run.
  int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return nullptr;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixInputFile>(descriptor);
}

std::unique_ptr<OutputFile> RealHost::create(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, true);
  if (!path)
    return nullptr;
  auto file = std::make_unique<PosixOutputFile>();
  int descriptor = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  file->adopt(descriptor);
  return file;
}

bool RealHost::isRegularFile(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, false);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RealHost::removeFile(const std::string& name) {
  if (std::optional<std::string> path = resolvePathCase(name, false))
    ::unlink(path->c_str());
}

std::optional<std::string> RealHost::environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

} // namespace zelk
