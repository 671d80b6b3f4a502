#include "sim/terminal.h"

#include <windows.h>

namespace zelk {

// The console of Windows is not driven as a terminal: the board reads standard input as a
// stream and the debugger reads its commands a line at a time from it.
std::unique_ptr<Terminal> Terminal::open() { return nullptr; }

std::optional<std::size_t> readStandardInputWithin(char* buffer, std::size_t size,
                                                   int milliseconds) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A pipe is asked what it holds, a little at a time; anything else (and a pipe that cannot be
  // asked) is read as it comes.
  if (::GetFileType(input) == FILE_TYPE_PIPE) {
    for (int waited = 0;; waited += 10) {
      DWORD available = 0;
      if (::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == 0 || available != 0)
        break;
      if (waited >= milliseconds)
        return std::nullopt;
      ::Sleep(10);
    }
  }
  DWORD got = 0;
  if (::ReadFile(input, buffer, static_cast<DWORD>(size), &got, nullptr) == 0)
    return 0;
  return static_cast<std::size_t>(got);
}

} // namespace zelk
