// The files and console streams of a POSIX system.
#include "host/native_file.h"
#include "host/path_case.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

namespace {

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

class PosixFile final : public NativeFile {
public:
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixFile() override { close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(descriptor_, buffer, size);
      if (got < 0 && errno == EINTR)
        continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(descriptor_, data, size);
  }

  bool seek(std::uint64_t offset) override {
    return ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  bool close() override {
    if (descriptor_ < 0)
      return true;
    bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
  }

private:
  int descriptor_;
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

bool writeStandard(StandardStream stream, const char* data, std::size_t size) {
  return writeAll(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, data, size);
}

std::unique_ptr<NativeFile> openNativeRead(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, false);
  if (!path)
    return nullptr;
  // Opened without waiting, so that a named pipe with no writer is refused like any other file
  // that is not a regular one instead of blocking the run.
  int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return nullptr;
  auto file = std::make_unique<PosixFile>(descriptor);
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    return nullptr;
  return file;
}

std::unique_ptr<NativeFile> createNative(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, true);
  if (!path)
    return nullptr;
  int descriptor = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  return std::make_unique<PosixFile>(descriptor);
}

bool isNativeRegularFile(const std::string& name) {
  std::optional<std::string> path = resolvePathCase(name, false);
  struct stat info;
  return path && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void removeNativeFile(const std::string& name) {
  if (std::optional<std::string> path = resolvePathCase(name, false))
    ::unlink(path->c_str());
}

} // namespace zelk
