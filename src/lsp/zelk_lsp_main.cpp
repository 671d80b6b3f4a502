// zelk-lsp: the language server of ZELK sources, on standard input and output.

#include "core/run_state.h"
#include "host/real_host.h"
#include "lsp/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char helpText[] =
    "Usage: zelk-lsp [--help] [--version] [--stdio]\n"
    "\n"
    "The language server of ZELK sources: an editor starts it and speaks the Language Server\n"
    "Protocol with it on standard input and output. It assembles the program of every open\n"
    "file as it is typed, from the unsaved texts, and writes no file.\n"
    "\n"
    "The program of a file is the command line in the nearest zelk_flags.txt in its directory\n"
    "or above (for example: -x -Ilib --motorola monitor.zlk); without one the file is\n"
    "assembled alone with the default options.\n"
    "\n"
    "  --help     show this help\n"
    "  --version  show the program's version\n"
    "  --stdio    speak on standard input and output (what it always does; clients such as\n"
    "             VS Code's vscode-languageclient name it)\n";

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(helpText, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("zelk-lsp: %s  %s\n", zelk::programTitle, zelk::copyrightText);
      return 0;
    }
    if (std::strcmp(argv[i], "--stdio") == 0)
      continue;
    std::fprintf(stderr, "zelk-lsp: unknown argument %s\n%s", argv[i], helpText);
    return 4;
  }
#ifdef _WIN32
  // The protocol counts bytes: no translation of line ends.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  zelk::RealHost disk;
  zelk::lsp::Server server(stdin, stdout, disk);
  int status = server.run();
  std::fflush(stdout);
  // The thread that reads the input may still wait on it; the process ends without it.
  std::_Exit(status);
}
