#include "host/host.h"

#include <cstdarg>
#include <cstdio>

namespace zelk {

namespace {

// Borrows the host, which must outlive it.
class ConsoleOutput final : public OutputFile {
public:
  explicit ConsoleOutput(Host& host) : host_(host) {}
  void write(const char* data, std::size_t size) override { host_.writeOut(data, size); }
  bool close() override {
    // Flushed before the check, so that a failure in the buffered bytes still counts.
    host_.flushOut();
    return !host_.outFailed();
  }
  bool commit() override { return !host_.outFailed(); }

private:
  Host& host_;
};

} // namespace

std::unique_ptr<OutputFile> consoleOutput(Host& host) {
  return std::make_unique<ConsoleOutput>(host);
}

// Most texts fit the stack buffer and are handed on from there; longer ones (long file names)
// are formatted a second time into a string of the right size.
template <typename Sink> static void formatList(Sink&& sink, const char* format, va_list args) {
  char buffer[512];
  va_list again;
  // The first vsnprintf leaves args unusable, so the copy for a second pass is taken beforehand.
  va_copy(again, args);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  // The length leaves out the terminating zero: 511 characters fit, 512 take the second pass. A
  // negative length, a formatting error, reaches neither branch, so nothing is written and
  // formatText returns an empty string.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    sink(buffer, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    sink(text.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void printOut(Host& host, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatList([&](const char* data, std::size_t size) { host.writeOut(data, size); }, format, args);
  va_end(args);
}

void printErr(Host& host, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatList([&](const char* data, std::size_t size) { host.writeErr(data, size); }, format, args);
  va_end(args);
}

int finishStandardOutput(Host& host, const char* program, int status) {
  host.flushOut();
  if (!host.outFailed())
    return status;
  printErr(host, "%s: can't write standard output.\n", program);
  host.flushOut();
  return 2;
}

void printTo(OutputFile& file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatList([&](const char* data, std::size_t size) { file.write(data, size); }, format, args);
  va_end(args);
}

std::string formatText(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  formatList([&](const char* data, std::size_t size) { text.assign(data, size); }, format, args);
  va_end(args);
  return text;
}

} // namespace zelk
