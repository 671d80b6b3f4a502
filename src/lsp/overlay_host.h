#pragma once

#include "host/host.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zelk::lsp {

/// The host of one assembly in the editor: the unsaved text of every open file over the files
/// on disk, names relative to the program's directory, outputs and console captured and never
/// written anywhere. Once cancelled() says so, every file reads as ended, so that a run that
/// a newer edit has made useless finishes at once.
class OverlayHost final : public Host {
public:
  /// Reads through disk what no buffer holds; buffers maps absolute paths to their texts.
  OverlayHost(Host& disk, const std::map<std::string, std::string>& buffers, std::string directory,
              std::function<bool()> cancelled);

  void writeOut(const char* data, std::size_t size) override { out.append(data, size); }
  void writeErr(const char* data, std::size_t size) override { err.append(data, size); }
  void flushOut() override {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name) override;
  bool sameFile(const std::string& first, const std::string& second) override;
  std::optional<std::string> environment(const char* name) override;
  std::optional<std::string> foundName(const std::string& name) override;

  /// The absolute name of name: found on disk with its case, or as written.
  std::string resolve(const std::string& name);

  std::string out; ///< what the run wrote to standard output
  std::string err; ///< what the run wrote to standard error
  /// The text of every file the run read, by absolute name.
  std::map<std::string, std::shared_ptr<const std::string>> texts;

private:
  std::shared_ptr<const std::string> textOf(const std::string& path);

  Host& disk_;
  const std::map<std::string, std::string>& buffers_;
  std::string directory_;
  std::function<bool()> cancelled_;
};

} // namespace zelk::lsp
