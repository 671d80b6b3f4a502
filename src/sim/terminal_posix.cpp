#include "sim/terminal.h"

#include "host/native_file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#ifdef ZELK_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace zelk {

namespace {

// A signal handler can reach only what is global: the flag that Ctrl-C sets.
volatile std::sig_atomic_t* interruptFlag = nullptr;

extern "C" void onInterrupt(int) {
  if (interruptFlag != nullptr)
    *interruptFlag = 1;
}

class PosixTerminal final : public Terminal {
public:
  explicit PosixTerminal(const termios& original) : original_(original) {}
  ~PosixTerminal() override {
    setRaw(false);
    if (caught_)
      ::sigaction(SIGINT, &previous_, nullptr);
  }

  void setRaw(bool raw) override {
    if (raw == raw_)
      return;
    raw_ = raw;
    termios mode = original_;
    if (raw) {
      mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
      mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
    }
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &mode);
  }

  std::optional<std::string> readLine(const std::string& prompt) override {
    setRaw(false);
    std::fflush(stdout);
#ifdef ZELK_HAVE_LIBEDIT
    char* line = ::readline(prompt.c_str());
    // Ctrl-C drops the line being typed and asks again, as the end of the input does not.
    while (line == nullptr && interruptFlag != nullptr && *interruptFlag != 0) {
      *interruptFlag = 0;
      std::fputs("\n", stdout);
      line = ::readline(prompt.c_str());
    }
    if (line == nullptr)
      return std::nullopt;
    std::string text = line;
    std::free(line);
    if (!text.empty())
      ::add_history(text.c_str());
    return text;
#else
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::string text;
    for (;;) {
      char c = 0;
      ssize_t got = ::read(STDIN_FILENO, &c, 1);
      if (got <= 0)
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
      if (c == '\n')
        return text;
      text += c;
    }
#endif
  }

  void catchInterrupt(volatile std::sig_atomic_t* flag) override {
    interruptFlag = flag;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, caught_ ? nullptr : &previous_) == 0)
      caught_ = true;
  }

private:
  termios original_;
  struct sigaction previous_ = {};
  bool raw_ = false;
  bool caught_ = false;
};

} // namespace

std::optional<std::size_t> readStandardInputWithin(char* buffer, std::size_t size,
                                                   int milliseconds) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, milliseconds) <= 0)
    return std::nullopt;
  // Something is waiting: the host's read of standard input takes it, as every other reader of
  // it does (its own look at a terminal sees the same input at once).
  return readStandardInput(buffer, size);
}

std::unique_ptr<Terminal> Terminal::open() {
  termios mode;
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &mode) != 0)
    return nullptr;
  return std::make_unique<PosixTerminal>(mode);
}

} // namespace zelk
