// zelk-lsp through clients: the scripted client of tests/lsp covers every request with a
// transcript per case; Neovim's own language client (headless) opens an example, sees its
// diagnostics after an edit, jumps into an include file and reads a hover, through the
// configuration of contrib/neovim; so does Emacs's eglot with contrib/emacs/zelk-lsp.el; VS Code's
// extension of contrib/vscode/zelk-lsp starts it through the real vscode-languageclient. A client
// that is not installed skips its test with a message (the package list has python3 and neovim,
// .ci/run fetches vscode-languageclient with npm).
#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelk {
namespace {

const std::string source = ZELK_SOURCE_DIR;

TEST(LanguageServer, ScriptedClientCoversEveryRequest) {
  test::TempDir dir;
  test::Process run =
      test::runProgram({"python3", source + "/tests/lsp/scripted_client.py", "--server",
                        ZELK_LSP_BINARY, "--examples", source + "/examples", "--work", dir / "work",
                        "--transcripts", dir / "transcripts"},
                       dir.path(), {}, "/dev/null");
  if (run.exitCode == -1 || run.exitCode == 127)
    GTEST_SKIP() << "python3 is not installed (Debian: python3); the scripted client was not run";
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(" 0 failed"));
}

TEST(LanguageServer, NeovimsClientShowsDiagnosticsJumpsAndHovers) {
  test::TempDir dir;
  // nvim reads a standard input that is no terminal as a buffer: it gets an empty one. A client
  // that hangs ends after two minutes.
  test::Process run = test::runProgram(
      {"timeout", "120", "nvim", "--headless", "-n", "-i", "NONE", "-u", "NONE", "--cmd",
       "set runtimepath^=" + source + "/contrib/vim," + source + "/contrib/neovim", "-c",
       "luafile " + source + "/tests/lsp/neovim_client.lua"},
      dir.path(),
      {"ZELK_LSP=" ZELK_LSP_BINARY, "ZELK_EXAMPLES=" + source + "/examples",
       "ZELK_WORK=" + dir / "work", "ZELK_REPORT=" + dir / "report.txt"},
      "/dev/null");
  if (run.exitCode == 127 && !dir.exists("report.txt"))
    GTEST_SKIP() << "nvim is not installed (Debian: neovim); its client was not tried";
  std::string report = dir.read("report.txt");
  EXPECT_EQ(0, run.exitCode) << report << run.out << run.err;
  EXPECT_THAT(report, ::testing::HasSubstr("all passed")) << run.out << run.err;
}

TEST(LanguageServer, EmacsEglotShowsDiagnosticsJumpsAndHovers) {
  test::TempDir dir;
  test::Process run =
      test::runProgram({"timeout", "120", "emacs", "--batch", "-L", source + "/contrib/emacs", "-l",
                        source + "/tests/lsp/eglot_client.el"},
                       dir.path(),
                       {"ZELK_LSP=" ZELK_LSP_BINARY, "ZELK_EXAMPLES=" + source + "/examples",
                        "ZELK_WORK=" + dir / "work", "ZELK_REPORT=" + dir / "report.txt"},
                       "/dev/null");
  if (run.exitCode == 127 && !dir.exists("report.txt"))
    GTEST_SKIP() << "emacs is not installed (Debian: emacs-nox); eglot was not tried";
  std::string report = dir.read("report.txt");
  if (report.rfind("SKIP", 0) == 0)
    GTEST_SKIP() << "eglot is not installed (Debian: elpa-eglot); it was not tried";
  EXPECT_EQ(0, run.exitCode) << report << run.out << run.err;
  EXPECT_THAT(report, ::testing::HasSubstr("all passed")) << run.out << run.err;
}

TEST(LanguageServer, VsCodeExtensionStartsItThroughVscodeLanguageclient) {
  const std::string modules = std::string(ZELK_BUILD_DIR) + "/npm/node_modules";
  if (!std::filesystem::exists(modules + "/vscode-languageclient"))
    GTEST_SKIP() << "vscode-languageclient is not installed in " << modules
                 << " (.ci/run: npm install --prefix build/npm vscode-languageclient@9); the "
                    "extension was not tried";
  test::TempDir dir;
  test::Process run = test::runProgram(
      {"timeout", "120", "node", source + "/tests/lsp/vscode_extension.js",
       source + "/contrib/vscode/zelk-lsp", source + "/examples"},
      dir.path(), {"ZELK_LSP=" ZELK_LSP_BINARY, "NODE_PATH=" + modules}, "/dev/null");
  if (run.exitCode == 127 && run.out.empty())
    GTEST_SKIP() << "node is not installed (Debian: nodejs); the extension was not tried";
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr("all passed")) << run.err;
}

} // namespace
} // namespace zelk
