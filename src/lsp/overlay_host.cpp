/*
 * Lets an assembly run see the editor's unsaved buffers in place of the files on disk. A name
 * asked for in openRead is first made absolute by resolve, then textOf finds its text in the texts
 * already read, the buffers or the disk, in that order, and a TextFile serves it from memory. What
 * textOf loads stays in texts, so one host shows a single snapshot of each file for the whole run.
 * Outputs go to an object that drops them.
 */
#include "lsp/overlay_host.h"

#include "host/memory_host.h"
#include "lsp/text.h"

#include <algorithm>
#include <cstring>

namespace zelk::lsp {

namespace {

// A file read from its text in memory, which ends early once the run is cancelled.
class TextFile final : public InputFile {
public:
  TextFile(std::string name, std::shared_ptr<const std::string> text,
           const std::function<bool()>& cancelled)
      : name_(std::move(name)), text_(std::move(text)), cancelled_(cancelled) {}

  std::size_t read(char* buffer, std::size_t size) override {
    // A count of 0 is what the end of the file looks like, so a cancelled run stops at its next
    // read without an error path.
    if (cancelled_ && cancelled_())
      return 0;
    // At position 8 of a 10-byte text, a request for 4 bytes gives 2. The inner min keeps the
    // unsigned subtraction from wrapping.
    std::size_t count = std::min(size, text_->size() - std::min(position_, text_->size()));
    if (count > 0)
      std::memcpy(buffer, text_->data() + position_, count);
    position_ += count;
    return count;
  }
  bool seek(std::uint64_t offset) override {
    // The offset just past the last byte is accepted; the next read there returns 0.
    if (offset > text_->size())
      return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::optional<FileIdentity> identity() override { return MemoryHost::identityOf(name_, *text_); }

private:
  std::string name_;
  std::shared_ptr<const std::string> text_;
  // A reference to the host's own function, so the host must outlive the files it opened.
  const std::function<bool()>& cancelled_;
  std::size_t position_ = 0;
};

// An output nobody reads: the run may write its listing and object, and nothing reaches a disk.
class DiscardedFile final : public OutputFile {
public:
  void write(const char*, std::size_t) override {}
  bool close() override { return true; }
  bool commit() override { return true; }
};

} // namespace

OverlayHost::OverlayHost(Host& disk, const std::map<std::string, std::string>& buffers,
                         std::string directory, std::function<bool()> cancelled)
    : disk_(disk), buffers_(buffers), directory_(std::move(directory)),
      cancelled_(std::move(cancelled)) {}

std::string OverlayHost::resolve(const std::string& name) {
  std::string path = absolutePath(directory_, name);
  // Buffers are asked first, so a document that was never saved still resolves.
  if (buffers_.count(path) != 0)
    return path;
  if (std::optional<std::string> found = disk_.foundName(path))
    return absolutePath(directory_, *found);
  return path;
}

std::shared_ptr<const std::string> OverlayHost::textOf(const std::string& path) {
  if (auto known = texts.find(path); known != texts.end())
    return known->second;
  std::shared_ptr<const std::string> text;
  if (auto buffer = buffers_.find(path); buffer != buffers_.end()) {
    text = std::make_shared<const std::string>(buffer->second);
  } else {
    std::unique_ptr<InputFile> file = disk_.openRead(path);
    // A failed open is not stored in texts, so a later request tries the disk again.
    if (file == nullptr)
      return nullptr;
    std::string content;
    char block[8192];
    while (std::size_t count = file->read(block, sizeof block))
      content.append(block, count);
    text = std::make_shared<const std::string>(std::move(content));
  }
  texts[path] = text;
  return text;
}

std::unique_ptr<InputFile> OverlayHost::openRead(const std::string& name) {
  if (name.empty())
    return nullptr;
  std::string path = resolve(name);
  std::shared_ptr<const std::string> text = textOf(path);
  if (text == nullptr)
    return nullptr;
  return std::make_unique<TextFile>(path, std::move(text), cancelled_);
}

std::unique_ptr<OutputFile> OverlayHost::create(const std::string&) {
  return std::make_unique<DiscardedFile>();
}

bool OverlayHost::sameFile(const std::string& first, const std::string& second) {
  return resolve(first) == resolve(second);
}

std::optional<std::string> OverlayHost::environment(const char* name) {
  return disk_.environment(name);
}

std::optional<std::string> OverlayHost::foundName(const std::string& name) {
  std::string path = resolve(name);
  if (buffers_.count(path) != 0 || texts.count(path) != 0 || disk_.foundName(path))
    return path;
  return std::nullopt;
}

} // namespace zelk::lsp
