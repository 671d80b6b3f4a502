// The files and console streams of a POSIX system.
#include "host/native_file.h"
#include "host/path_case.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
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

// What identifies a file, from its status.
FileIdentity identityFrom(const struct stat& info) {
  return FileIdentity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// What identifies the open file of descriptor.
std::optional<FileIdentity> identityOf(int descriptor) {
  struct stat info;
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
    return std::nullopt;
  return identityFrom(info);
}

class PosixFile final : public NativeFile {
public:
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  // A file opened for reading keeps the identity it had when it was opened, which is what a
  // run compares between its passes: the open's own status tells it, without asking again.
  PosixFile(int descriptor, const FileIdentity& opened)
      : descriptor_(descriptor), opened_(opened) {}
  ~PosixFile() override { close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // A read that stopped short exactly at the size the file had when it was opened has met the
  // end the run knows the file by, so the next read there asks the system nothing.
  std::size_t read(char* buffer, std::size_t size) override {
    if (atOpenedEnd_ || size == 0)
      return 0;
    for (;;) {
      ssize_t got = ::read(descriptor_, buffer, size);
      if (got < 0 && errno == EINTR)
        continue;
      const std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;
      offset_ += count;
      atOpenedEnd_ = opened_ && count < size && offset_ == opened_->size;
      return count;
    }
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(descriptor_, data, size);
  }

  bool seek(std::uint64_t offset) override {
    atOpenedEnd_ = false;
    if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
      return false;
    offset_ = offset;
    return true;
  }

  bool close() override {
    if (descriptor_ < 0)
      return true;
    bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
  }

  bool commit() override { return true; }

  std::optional<FileIdentity> identity() override {
    return opened_ ? opened_ : identityOf(descriptor_);
  }

private:
  int descriptor_;
  std::optional<FileIdentity> opened_;
  std::uint64_t offset_ = 0; // where the next read starts, as far as the reads and seeks tell
  bool atOpenedEnd_ = false; // the last read stopped short at the size of the open
};

// The directory part of a path ("." for a bare name) and the name after it.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a file being written beside target: hidden, and the same for every run at the first
// attempt, so that the next run writing target finds what a run that died left there; telling
// the process that made it at the attempts after. The target's name is cut to 200 bytes in it,
// so that a target whose name nearly fills the 255 bytes a name may have still gets a
// replacement.
std::string besideName(const std::string& target, int process, int attempt) {
  std::string name = directoryOf(target) + "/." + nameOf(target).substr(0, 200);
  if (attempt == 0)
    return name + ".tmp";
  return name + "." + std::to_string(process) + "." + std::to_string(attempt) + ".tmp";
}

// A run holds a lock on the file it writes under a temporary name; one in the last steps of
// putting a file without a name in place holds none, but is there for a moment only: a file
// unchanged for a second longer is left over.
constexpr std::int64_t staleAfterNanoseconds = 1000000000;

// Whether the file at name is what a run that has ended left under a temporary name: a regular
// file that no process holds a lock on and that did not change in the last moment. Such a file
// is removed, so that the caller may take the name.
bool removeIfStale(const std::string& name) {
  int descriptor = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return false;
  struct stat info;
  timespec now;
  bool stale = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
               ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
               ::clock_gettime(CLOCK_REALTIME, &now) == 0 &&
               (static_cast<std::int64_t>(now.tv_sec) - info.st_ctim.tv_sec) * 1000000000 +
                       (now.tv_nsec - info.st_ctim.tv_nsec) >
                   staleAfterNanoseconds;
  stale = stale && ::unlink(name.c_str()) == 0;
  ::close(descriptor);
  return stale;
}

// The name of the open file of descriptor, through which a file without a name gets one.
std::string selfName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Links the unnamed file of descriptor as name, which must not exist; false when that fails.
bool linkUnnamedAs(int descriptor, const std::string& name) {
  return ::linkat(AT_FDCWD, selfName(descriptor).c_str(), AT_FDCWD, name.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
}

// Links the unnamed file of descriptor under a new name beside target; the name, or empty when
// that fails. A file a dead run left under the first name is removed first.
std::string linkUnnamed(int descriptor, const std::string& target, int process) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process's number (0: not asked yet) is in the names after the first only.
    if (attempt == 1 && process == 0)
      process = ::getpid();
    std::string name = besideName(target, process, attempt);
    if (linkUnnamedAs(descriptor, name))
      return name;
    if (errno != EEXIST)
      return {};
    if (attempt == 0 && removeIfStale(name) && linkUnnamedAs(descriptor, name))
      return name;
  }
  return {};
}

// The replacement of a regular file while it is written: a file without a name in the target's
// directory where the system has them, so that a run killed part way leaves nothing; elsewhere a
// new file with a hidden name beside the target, removed unless committed. Committing renames
// it over the target.
class PosixReplacement final : public NativeFile {
public:
  PosixReplacement(int descriptor, std::string target, std::string named, bool targetExists,
                   int process)
      : descriptor_(descriptor), target_(std::move(target)), named_(std::move(named)),
        targetExisted_(targetExists), process_(process) {}
  ~PosixReplacement() override {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    if (!named_.empty())
      ::unlink(named_.c_str());
  }
  PosixReplacement(const PosixReplacement&) = delete;
  PosixReplacement& operator=(const PosixReplacement&) = delete;

  std::size_t read(char*, std::size_t) override { return 0; }

  bool write(const char* data, std::size_t size) override {
    return writeAll(descriptor_, data, size);
  }

  bool seek(std::uint64_t) override { return false; }

  // A file without a name keeps its descriptor until it is committed: closing it would remove
  // the file.
  bool close() override {
    closed_ = true;
    return named_.empty() || closeDescriptor();
  }

  // The few steps that put the file in place are not interrupted by a signal that ends the run,
  // so that no file under a temporary name outlives it.
  bool commit() override {
    if (!closed_ || target_.empty())
      return false;
    // A file without a name takes a target that did not exist by a link of its own: no name
    // beside the target is made, so nothing can be left behind. A close that reports a
    // held-back write takes the file away again.
    if (named_.empty() && !targetExisted_ && linkUnnamedAs(descriptor_, target_)) {
      const bool closed = closeDescriptor();
      if (!closed)
        ::unlink(target_.c_str());
      target_.clear();
      return closed;
    }
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
      sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &previous);
    bool placed = place();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return placed;
  }

  std::optional<FileIdentity> identity() override { return identityOf(descriptor_); }

private:
  bool closeDescriptor() {
    bool closed = descriptor_ < 0 || ::close(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
  }

  // Gives the file a name beside the target when it has none, and renames it over the target.
  // The data is on the disk before the file has a name, and the name goes at once, so that a
  // run killed on the way leaves a file under the temporary name only between those two calls
  // (which the next run writing the target removes).
  bool place() {
    if (named_.empty()) {
      if (::fdatasync(descriptor_) != 0 && errno != EINVAL) {
        closeDescriptor();
        return false;
      }
      named_ = linkUnnamed(descriptor_, target_, process_);
      if (named_.empty()) {
        closeDescriptor();
        return false;
      }
    }
    bool placed = ::rename(named_.c_str(), target_.c_str()) == 0;
    if (!placed)
      ::unlink(named_.c_str());
    placed = closeDescriptor() && placed;
    named_.clear();
    target_.clear();
    return placed;
  }

  int descriptor_;
  std::string target_;
  std::string named_;
  bool targetExisted_;
  int process_; // the process's number, or 0 when it was not asked yet
  bool closed_ = false;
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
    // The whole name as written was asked for first.
    if (candidate == written || !exists(candidate)) {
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

std::optional<std::string> foundNativeName(const std::string& name) {
  return resolvePathCase(name, false);
}

// A terminal on a POSIX system takes escape sequences; whether it shows colours is for the
// caller to tell from TERM.
bool showsColor(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::optional<std::size_t> readStandardInput(char* buffer, std::size_t size) {
  if (::isatty(STDIN_FILENO)) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    // Interrupted by a signal (Ctrl-C), the poll has not seen a key either: a read now would
    // wait for one.
    if (::poll(&input, 1, 0) <= 0)
      return std::nullopt;
  }
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return 0;
  }
}

std::unique_ptr<NativeFile> openNativeRead(const std::string& name) {
  // Opened without waiting, so that a named pipe with no writer is refused like any other file
  // that is not a regular one instead of blocking the run. A regular file's reads never wait,
  // so the flag may stay. The name as written is opened first; only one that leads nowhere is
  // looked for without regard to case.
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int descriptor = name.empty() ? -1 : ::open(name.c_str(), flags);
  if (descriptor < 0 && !name.empty() && (errno == ENOENT || errno == ENOTDIR)) {
    std::optional<std::string> path = resolvePathCase(name, false);
    if (path && *path != name)
      descriptor = ::open(path->c_str(), flags);
  }
  if (descriptor < 0)
    return nullptr;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixFile>(descriptor, identityFrom(info));
}

namespace {

// The target of the symbolic link path, made a path from where the link stands; nothing when
// path is no link (or one that cannot be read).
std::optional<std::string> linkTarget(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    return std::nullopt;
  std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
  ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
    return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  return target[0] == '/' ? target : directoryOf(path) + "/" + target;
}

// The descriptor that path names when it is one of the process's own open descriptors, open
// for writing (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N); -1 otherwise.
int openDescriptorNamed(const std::string& path) {
  int number = -1;
  if (path == "/dev/stdout")
    number = STDOUT_FILENO;
  else if (path == "/dev/stderr")
    number = STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    std::string_view digits = path;
    if (number >= 0 || !digits.starts_with(prefix))
      continue;
    digits.remove_prefix(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    number = std::stoi(std::string(digits));
  }
  if (number < 0)
    return -1;
  const int flags = ::fcntl(number, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? number : -1;
}

// Where a name leads for writing: the file at the end of its links, and whether that exists; or
// an open descriptor of the process that the name or a link on the way names.
struct OutputPlace {
  std::string path;
  bool exists = false;
  struct stat info = {};
  int descriptor = -1;
};

// As many links as the system follows itself when it opens a name.
constexpr int maxLinkHops = 40;

// Nothing when the name cannot be resolved, or its links loop (or run longer than the system
// follows): such a name is no place to write, and replacing the link would lose it.
std::optional<OutputPlace> outputPlace(const std::string& name) {
  // The usual name: one without directories, that is a file other than a link or is nothing
  // yet; one status of it tells all (a new last component keeps its case as written).
  if (!name.empty() && name.find_first_of("/\\") == std::string::npos) {
    OutputPlace place;
    place.exists = ::lstat(name.c_str(), &place.info) == 0;
    if (!place.exists || !S_ISLNK(place.info.st_mode)) {
      place.path = name;
      return place;
    }
  }
  std::optional<std::string> path = resolvePathCase(name, true);
  if (!path)
    return std::nullopt;
  OutputPlace place;
  place.path = *path;
  for (int hop = 0;; ++hop) {
    place.descriptor = openDescriptorNamed(place.path);
    if (place.descriptor >= 0) {
      place.exists = ::fstat(place.descriptor, &place.info) == 0;
      return place;
    }
    std::optional<std::string> target = linkTarget(place.path);
    if (!target)
      break;
    if (hop == maxLinkHops)
      return std::nullopt;
    place.path = *target;
  }
  place.exists = ::stat(place.path.c_str(), &place.info) == 0;
  return place;
}

// Opens the replacement of the regular file at place (which may not exist yet) in its
// directory, with the permissions of the file it replaces.
std::unique_ptr<NativeFile> openReplacement(const OutputPlace& place, NativeOutputs& outputs) {
  // A file that may not be written is not replaced either, as it would not have been written
  // in place.
  if (place.exists && ::access(place.path.c_str(), W_OK) != 0)
    return nullptr;
  int descriptor = -1;
  std::string named;
#ifdef O_TMPFILE
  // A file without a name is given one through /proc when it is committed.
  if (outputs.unnamedFiles)
    descriptor = ::open(directoryOf(place.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
  // Without them, the file has a name beside the target while it is written, and a lock that
  // tells the next run that it is not left over; a file a dead run left under the first name is
  // removed. The process's number, in the names after the first, is asked when one is needed.
  for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
    if (attempt == 1 && outputs.process == 0)
      outputs.process = ::getpid();
    named = besideName(place.path, outputs.process, attempt);
    descriptor = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST && attempt == 0 && removeIfStale(named))
      descriptor = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST)
      break;
  }
  if (descriptor < 0)
    return nullptr;
  if (!named.empty())
    ::flock(descriptor, LOCK_EX | LOCK_NB);
  auto file = std::make_unique<PosixReplacement>(descriptor, place.path, named, place.exists,
                                                 outputs.process);
  if (place.exists)
    ::fchmod(descriptor, place.info.st_mode & 07777);
  return file;
}

} // namespace

std::unique_ptr<NativeFile> createNative(const std::string& name, NativeOutputs& outputs) {
  if (!outputs.prepared) {
    // A write past the file-size limit (ulimit -f) then fails like any other write, and the
    // run reports it, instead of being killed part way through an output.
    std::signal(SIGXFSZ, SIG_IGN);
#ifdef O_TMPFILE
    outputs.unnamedFiles = ::access("/proc/self/fd", X_OK) == 0;
#endif
    outputs.prepared = true;
  }
  std::optional<OutputPlace> place = outputPlace(name);
  if (!place)
    return nullptr;
  // An open descriptor is written where it stands, as a device is: into a pipe, or at the end of
  // a file opened for appending, which keeps what it holds.
  if (place->descriptor >= 0) {
    int descriptor = ::fcntl(place->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
      return nullptr;
    return std::make_unique<PosixFile>(descriptor);
  }
  if (!place->exists || S_ISREG(place->info.st_mode))
    return openReplacement(*place, outputs);
  // A device (or anything else that is not a regular file) is written where it is.
  int descriptor = ::open(place->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  return std::make_unique<PosixFile>(descriptor);
}

bool sameNativeFile(const std::string& first, const std::string& second) {
  std::optional<OutputPlace> a = outputPlace(first);
  std::optional<OutputPlace> b = outputPlace(second);
  if (!a || !b || a->exists != b->exists)
    return false;
  if (a->exists)
    return S_ISREG(a->info.st_mode) && a->info.st_dev == b->info.st_dev &&
           a->info.st_ino == b->info.st_ino;
  // Two new names: the same name in the same directory.
  struct stat directoryA;
  struct stat directoryB;
  return nameOf(a->path) == nameOf(b->path) &&
         ::stat(directoryOf(a->path).c_str(), &directoryA) == 0 &&
         ::stat(directoryOf(b->path).c_str(), &directoryB) == 0 &&
         directoryA.st_dev == directoryB.st_dev && directoryA.st_ino == directoryB.st_ino;
}

} // namespace zelk
