#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace zelk::lsp {

/// The error codes of JSON-RPC and of the protocol's requests.
namespace rpcerror {
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
constexpr int serverNotInitialized = -32002;
constexpr int requestCancelled = -32800;
} // namespace rpcerror

/// What reading one message found.
enum class ReadOutcome { Message, Malformed, End };

/// Reads messages framed by a Content-Length header from a stream.
class MessageReader {
public:
  explicit MessageReader(std::FILE* stream) : stream_(stream) {}
  /// Reads the next message's body into body. A header without a usable length, or with one
  /// longer than maxBody, is Malformed (what follows is read as headers until the next message);
  /// the stream's end is End.
  ReadOutcome read(std::string& body);

  /// The longest body taken.
  static constexpr std::size_t maxBody = 64u << 20;

private:
  std::optional<std::string> readHeaderLine();
  std::FILE* stream_;
};

/// Writes framed messages to a stream, one whole message at a time from any thread.
class MessageWriter {
public:
  explicit MessageWriter(std::FILE* stream) : stream_(stream) {}
  /// Writes body with its header and flushes.
  void write(const std::string& body);

private:
  std::FILE* stream_;
  std::mutex mutex_;
};

} // namespace zelk::lsp
