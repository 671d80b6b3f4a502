#include "host/memory_host.h"

#include <strings.h>

namespace zelk {

namespace {

class MemoryInputFile final : public InputFile {
public:
  explicit MemoryInputFile(std::string data) : data_(std::move(data)) {}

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

private:
  std::string data_;
  std::size_t position_ = 0;
};

class MemoryOutputFile final : public OutputFile {
public:
  MemoryOutputFile(MemoryHost& host, std::string name, bool device, bool full)
      : host_(host), name_(std::move(name)), device_(device), full_(full) {}

  void write(const char* data, std::size_t size) override {
    if (full_) {
      failed_ = failed_ || size > 0;
      return;
    }
    if (!closed_)
      (device_ ? host_.deviceData : host_.files)[name_].append(data, size);
  }

  bool close() override {
    closed_ = true;
    return !failed_;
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
    if (match)
      return std::nullopt;
    match = fileName;
  }
  return match;
}

std::unique_ptr<InputFile> MemoryHost::openRead(const std::string& name) {
  std::optional<std::string> found = findFile(name);
  if (!found)
    return nullptr;
  return std::make_unique<MemoryInputFile>(files.at(*found));
}

std::unique_ptr<OutputFile> MemoryHost::create(const std::string& name) {
  if (uncreatable.count(name) != 0 || directories.count(name) != 0)
    return nullptr;
  bool device = devices.count(name) != 0 || fullDevices.count(name) != 0;
  // The handle first: without memory for it no file is created or emptied.
  auto file = std::make_unique<MemoryOutputFile>(*this, name, device, fullDevices.count(name) != 0);
  if (!device)
    files[name].clear();
  return file;
}

bool MemoryHost::isRegularFile(const std::string& name) { return findFile(name).has_value(); }

void MemoryHost::removeFile(const std::string& name) {
  if (std::optional<std::string> found = findFile(name))
    files.erase(*found);
}

std::optional<std::string> MemoryHost::environment(const char* name) {
  auto found = variables.find(name);
  if (found == variables.end())
    return std::nullopt;
  return found->second;
}

} // namespace zelk
