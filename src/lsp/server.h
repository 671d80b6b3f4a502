#pragma once

#include "host/host.h"
#include "lsp/analysis.h"
#include "lsp/features.h"
#include "lsp/protocol.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zelk::lsp {

/// The language server: reads requests and notifications from input, answers on output, and
/// assembles the programs of the open documents after every change, once the edits pause.
class Server {
public:
  /// A server on the streams, reading files through disk.
  Server(std::FILE* input, std::FILE* output, Host& disk);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Serves until the exit notification or the end of input; returns the exit code (0 after a
  /// shutdown request, else 1).
  int run();

  /// How long edits must pause before their program is assembled.
  std::chrono::milliseconds debounce{150};

private:
  struct Document {
    std::string uri;
    std::string text;
    std::int64_t version = 0;
  };
  struct ProgramState {
    Program program;
    std::shared_ptr<Analysis> analysis;
    bool dirty = true;
    std::set<std::string> published; ///< the files whose messages were sent last
  };

  /// A message read from the input: its JSON, or nothing when it was no JSON.
  struct Incoming {
    bool malformed = false;
    nlohmann::json message;
  };

  void readInput();
  void handleMessage(const Incoming& incoming);
  nlohmann::json request(const std::string& method, const nlohmann::json& params);
  void notification(const std::string& method, const nlohmann::json& params);

  void openDocument(const std::string& path, const std::string& uri, std::string text,
                    std::int64_t version);
  void changeDocument(const std::string& path, const nlohmann::json& params);
  void closeDocument(const std::string& path);
  /// Chooses the program of an open document.
  void assignProgram(const std::string& path);
  /// Marks every program that reads path as to be assembled again.
  void markDirty(const std::string& path);
  /// Assembles the programs marked; false when a newer edit cancelled one.
  bool analyzeDirty();
  void publish(ProgramState& state);
  /// The analysis that covers the document at path, assembled first if an edit is pending.
  std::shared_ptr<Analysis> analysisOf(const std::string& path);
  /// The text of a document: open, or as the analysis read it.
  std::string textOf(const std::string& path, const Analysis& analysis);

  void respond(const nlohmann::json& id, const nlohmann::json& result);
  void respondError(const nlohmann::json& id, int code, const std::string& message);
  void notify(const std::string& method, const nlohmann::json& params);

  MessageReader reader_;
  MessageWriter writer_;
  Host& disk_;
  Features features_;

  // Shared with the thread that reads the input.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Incoming> queue_;
  bool inputEnded_ = false;
  std::atomic<std::uint64_t> editsRead_{0}; ///< edits read from the input so far
  std::set<std::string> cancelledIds_;      ///< requests the client has cancelled
  bool clientRenamePrepares_ = false;       ///< the client asks before it renames

  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  std::map<std::string, Document> documents_;        ///< open documents by path
  std::map<std::string, std::string> buffers_;       ///< their texts, for the runs
  std::map<std::string, ProgramState> programs_;     ///< by root source
  std::map<std::string, std::string> programOfFile_; ///< open document -> root source
};

} // namespace zelk::lsp
