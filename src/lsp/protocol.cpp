#include "lsp/protocol.h"

#include <cctype>
#include <cstdlib>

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

static bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  return true;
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
    if (startsWithIgnoringCase(*line, "content-length:")) {
      const char* digits = line->c_str() + 15;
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
  if (*length > maxBody) {
    for (std::size_t left = *length; left > 0; --left)
      if (std::fgetc(stream_) == EOF)
        return ReadOutcome::End;
    return ReadOutcome::Malformed;
  }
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
