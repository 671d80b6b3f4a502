/*
 * Simulates files, devices and console input with maps and strings held in the host. Opening for
 * reading hands out a copy of the content, while an output handle keeps a reference to the host
 * and writes straight into its maps. A regular file therefore passes from create through write,
 * close and commit before a reader can find its new content, and the host must outlive its output
 * handles.
 */
#include "host/memory_host.h"

#include <functional>
#include <strings.h>

namespace zelk {

namespace {

// Content and identity are those at opening; a later commit under the same name does not change
// them.
class MemoryInputFile final : public InputFile {
public:
  MemoryInputFile(std::string data, FileIdentity identity)
      : data_(std::move(data)), identity_(identity) {}

  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t count = position_ < data_.size() ? std::min(size, data_.size() - position_) : 0;
    data_.copy(buffer, count, position_);
    position_ += count;
    return count;
  }

  bool seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(offset);
    return true;
  }

  std::optional<FileIdentity> identity() override { return identity_; }

private:
  std::string data_;
  FileIdentity identity_;
  std::size_t position_ = 0;
};

// An output file: a device, written in place into host.deviceData, or a regular file, written
// in host.writing and moved into host.files when committed (and dropped when not).
class MemoryOutputFile final : public OutputFile {
public:
  MemoryOutputFile(MemoryHost& host, std::string name, bool device, bool full)
      : host_(host), name_(std::move(name)), device_(device), full_(full) {}
  ~MemoryOutputFile() override {
    // Drops uncommitted text; a commit has already erased the entry. Device data stays.
    if (!device_)
      host_.writing.erase(name_);
  }
  MemoryOutputFile(const MemoryOutputFile&) = delete;
  MemoryOutputFile& operator=(const MemoryOutputFile&) = delete;

  void write(const char* data, std::size_t size) override {
    if (full_) {
      // An empty write loses nothing, so it does not count as a failure.
      failed_ = failed_ || size > 0;
      return;
    }
    if (!closed_)
      (device_ ? host_.deviceData : host_.writing)[name_].append(data, size);
  }

  bool close() override {
    closed_ = true;
    return !failed_;
  }

  bool commit() override {
    // After a failed write the earlier file keeps its content, since files has not been touched
    // yet.
    if (!closed_ || failed_)
      return false;
    if (device_)
      return true;
    if (host_.unplaceable.count(name_) != 0)
      return false;
    auto written = host_.writing.find(name_);
    host_.files[name_] = written != host_.writing.end() ? std::move(written->second) : "";
    host_.writing.erase(name_);
    return true;
  }

private:
  MemoryHost& host_;
  std::string name_;
  bool device_;
  bool full_;
  bool failed_ = false;
  bool closed_ = false;
};

} // namespace

void MemoryHost::writeOut(const char* data, std::size_t size) { out.append(data, size); }

void MemoryHost::writeErr(const char* data, std::size_t size) { err.append(data, size); }

std::optional<std::string> MemoryHost::findFile(const std::string& name) const {
  if (files.count(name) != 0)
    return name;
  std::optional<std::string> match;
  for (const auto& [fileName, content] : files) {
    if (::strcasecmp(fileName.c_str(), name.c_str()) != 0)
      continue;
    // A second match makes the name ambiguous: with "A.inc" and "a.INC" present, "a.inc" finds
    // nothing, though "A.inc" is still found exactly.
    if (match)
      return std::nullopt;
    match = fileName;
  }
  return match;
}

FileIdentity MemoryHost::identityOf(const std::string& name, const std::string& content) {
  return {1, std::hash<std::string>{}(name), content.size(),
          static_cast<std::int64_t>(std::hash<std::string>{}(content))};
}

std::unique_ptr<InputFile> MemoryHost::openRead(const std::string& name) {
  std::optional<std::string> found = findFile(name);
  if (!found)
    return nullptr;
  const std::string& content = files.at(*found);
  return std::make_unique<MemoryInputFile>(content, identityOf(*found, content));
}

std::unique_ptr<OutputFile> MemoryHost::create(const std::string& name) {
  if (uncreatable.count(name) != 0 || directories.count(name) != 0)
    return nullptr;
  const bool full = fullDevices.count(name) != 0;
  // A full name with no regular file behind it acts as a device. If the file exists, it is a
  // replacement whose writes fail, so commit refuses and the old content survives.
  const bool device = devices.count(name) != 0 || (full && files.count(name) == 0);
  // The handle first: without memory for it nothing is written.
  auto file = std::make_unique<MemoryOutputFile>(*this, name, device, full);
  if (!device)
    writing[name].clear();
  return file;
}

bool MemoryHost::sameFile(const std::string& first, const std::string& second) {
  auto device = [this](const std::string& name) {
    return devices.count(name) != 0 || directories.count(name) != 0 ||
           (fullDevices.count(name) != 0 && files.count(name) == 0);
  };
  // Names are compared exactly as written, since create does not fold case either.
  return first == second && !device(first);
}

std::optional<std::string> MemoryHost::environment(const char* name) {
  auto found = variables.find(name);
  if (found == variables.end())
    return std::nullopt;
  return found->second;
}

// Never answers NotYet: the input behaves like a pipe whose bytes are all there.
InputByte MemoryHost::readIn(char& byte) {
  if (inRead >= in.size())
    return InputByte::End;
  byte = in[inRead++];
  return InputByte::Read;
}

} // namespace zelk
