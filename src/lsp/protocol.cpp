#include "lsp/protocol.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace zelk::lsp {

// A header line up to its line feed, without the carriage return before it; nothing at the end
// of the stream. A line longer than any header is cut, which makes it unusable, not endless.
std::optional<std::string> MessageReader::readHeaderLine() {
  std::string line;
  for (;;) {
    int c = std::fgetc(stream_);
    if (c == EOF)
      return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n')
      break;
    if (line.size() < 1024)
      line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

// Where the header named name (lower case, with its colon) begins in line, ignoring case; npos
// when it is not there. After a body shorter than its length said, the next header follows the
// body's rest on the same line: it is found there too.
static std::size_t headerAt(const std::string& line, std::string_view name) {
  std::string lowered = line;
  for (char& c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered.find(name);
}

ReadOutcome MessageReader::read(std::string& body) {
  std::optional<std::size_t> length;
  bool sawHeader = false;
  for (;;) {
    std::optional<std::string> line = readHeaderLine();
    if (!line)
      return ReadOutcome::End;
    if (line->empty()) {
      if (sawHeader)
        break;
      continue; // blank lines between messages
    }
    sawHeader = true;
    if (std::size_t at = headerAt(*line, "content-length:"); at != std::string::npos) {
      const char* digits = line->c_str() + at + 15;
      char* end = nullptr;
      unsigned long long value = std::strtoull(digits, &end, 10);
      while (*end == ' ' || *end == '\t')
        ++end;
      if (end != digits && *end == '\0')
        length = static_cast<std::size_t>(value);
    }
  }
  if (!length)
    return ReadOutcome::Malformed;
  // A length beyond any message (or a number too big to be one) is not trusted with the rest
  // of the stream: its bytes are read as headers again, which passes over them up to the next
  // message's header.
  if (*length > maxBody)
    return ReadOutcome::Malformed;
  body.resize(*length);
  std::size_t got = std::fread(body.data(), 1, body.size(), stream_);
  if (got != body.size())
    return ReadOutcome::End;
  return ReadOutcome::Message;
}

void MessageWriter::write(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(stream_, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), stream_);
  std::fflush(stream_);
}

} // namespace zelk::lsp
