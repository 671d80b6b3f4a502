// zelk-sim --dap driven by a scripted client over a whole session per example, and the editor
// configurations of contrib/ read by the editors (or node) themselves.

#include "support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelk {
namespace {

using ::testing::HasSubstr;

const std::string contrib = std::string(ZELK_SOURCE_DIR) + "/contrib";

// The examples, assembled with their debug files, in a directory of their own.
void assembleExamples(const test::TempDir& dir) {
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(ZELK_SOURCE_DIR "/examples")) {
    std::string relative =
        std::filesystem::relative(entry.path(), ZELK_SOURCE_DIR "/examples").string();
    if (entry.is_directory())
      std::filesystem::create_directories(dir / relative);
    else
      std::filesystem::copy(entry.path(), dir / relative);
  }
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "hello.zlk"}, dir.path()).exitCode);
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "monitor.zlk"}, dir.path()).exitCode);
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "-Ilib", "echo.zlk"}, dir.path()).exitCode);
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "-x", "tick6801.zlk"}, dir.path()).exitCode);
}

// Each session of the script: launch, breakpoints by line and function with conditions and
// hit counts, continue, pause, next, step in and out, the stack, registers and flags read and
// set, memory read and written, disassembly, the console's input and the program's output.
TEST(SimDap, AWholeSessionOnEachExample) {
  test::TempDir dir;
  assembleExamples(dir);
  test::Process run =
      test::runProgram({"python3", std::string(ZELK_SOURCE_DIR) + "/tests/editors/dap_sessions.py",
                        ZELK_SIM_BINARY, dir.path()},
                       dir.path());
  if (run.exitCode == -1)
    GTEST_SKIP() << "python3 is not installed; the debug adapter was not tried";
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  EXPECT_EQ("ok hello\nok monitor\nok echo\nok tick6801\n", run.out) << run.err;
}

// A client that sends nonsense, requests out of order, arguments of the wrong types or a launch
// that fails gets answers, and the adapter ends with its input.
TEST(SimDap, FaultsAreAnsweredAndTheInputsEndEndsTheAdapter) {
  test::TempDir dir;
  dir.write("prog.zlk", " org $e000\nstart bra start\n org $fffe\n fdb start\n");
  ASSERT_EQ(0, test::runZelk({"-q", "-s", "-g", "prog.zlk"}, dir.path()).exitCode);
  auto message = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const char* const bodies[] = {
      "{not json",
      R"({"seq":1,"type":"request","command":"stackTrace"})",
      R"({"seq":2,"type":"request","command":"launch","arguments":{"program":"missing.s19"}})",
      R"({"seq":3,"type":"request","command":"frobnicate"})",
      R"({"seq":4,"type":"request","command":"launch","arguments":{}})",
      R"({"seq":5,"type":"request","command":"launch","arguments":{"program":"prog.s19",)"
      R"("stopOnEntry":"yes"}})",
      R"({"seq":6,"type":"request","command":"launch","arguments":{"program":"prog.s19"}})",
      R"({"seq":7,"type":"request","command":"setBreakpoints","arguments":)"
      R"({"source":{"path":"prog.zlk"},"breakpoints":[{"line":"two"}]}})",
      R"({"seq":8,"type":"request","command":"disassemble","arguments":)"
      R"({"memoryReference":"0xe000","instructionOffset":-2147483648,"instructionCount":1e300}})",
      R"({"seq":9,"type":"request","command":"setVariable","arguments":)"
      R"({"variablesReference":2,"name":"","value":"1"}})",
      R"({"seq":10,"type":"request","command":"readMemory","arguments":)"
      R"({"memoryReference":"0xfffe","count":4}})",
      R"({"seq":11,"type":"request","command":"setFunctionBreakpoints","arguments":)"
      R"({"breakpoints":[{"name":5}]}})",
  };
  std::string input;
  for (const char* body : bodies)
    input += message(body);
  dir.write("input", input);
  test::Process run = test::runProgram({ZELK_SIM_BINARY, "--dap"}, dir.path(), {}, dir / "input");
  EXPECT_EQ(0, run.exitCode);
  const char* const answers[] = {
      R"("message":"no program is launched")",
      R"("message":"zelk-sim: can't open missing.s19.")",
      R"("message":"zelk-sim does not know the request frobnicate")",
      R"("message":"launch needs the program")",
      R"("message":"stopOnEntry is true or false")",
      R"("message":"a breakpoint of a source needs its line")",
      R"("body":{"instructions":[]},"command":"disassemble")",
      R"("message":"setVariable needs a name")",
      // Two bytes are there ($fffe and $ffff), two beyond the memory.
      R"({"address":"0xfffe","data":"4AA=","unreadableBytes":2})",
      R"("message":"zelk-sim cannot read the request: )",
  };
  for (const char* answer : answers)
    EXPECT_THAT(run.out, HasSubstr(answer));
}

// Neovim reads the nvim-dap configuration (nvim-dap itself is in neither Debian nor npm: a
// stand-in module takes what the file registers).
TEST(SimDap, NeovimReadsTheNvimDapConfiguration) {
  test::TempDir dir;
  dir.write("check.lua", R"(package.preload.dap = function()
  return { adapters = {}, configurations = {} }
end
dofile(')" + contrib + R"(/nvim/zelk-dap.lua')
local dap = require('dap')
local adapter = dap.adapters['zelk-sim']
local config = dap.configurations.zelk[1]
vim.cmd('edit prog.zlk')
local lines = { adapter.type, adapter.command, table.concat(adapter.args, ' '), config.type,
  config.request, vim.fn.fnamemodify(config.program(), ':t'), config.acia }
vim.fn.writefile(lines, 'result')
vim.cmd('qa!')
)");
  test::Process nvim = test::runProgram(
      {"nvim", "--headless", "-u", "NONE", "-i", "NONE", "-c", "luafile check.lua"}, dir.path());
  if (nvim.exitCode == -1)
    GTEST_SKIP() << "nvim is not installed (Debian: neovim)";
  EXPECT_EQ(0, nvim.exitCode) << nvim.err;
  EXPECT_EQ("executable\nzelk-sim\n--dap\nzelk-sim\nlaunch\nprog.s19\n0x8000\n",
            dir.read("result"));
}

// Emacs reads the dape configuration (dape is not in Debian's Emacs: a stand-in feature holds
// the list it adds to).
TEST(SimDap, EmacsReadsTheDapeConfiguration) {
  test::TempDir dir;
  test::Process emacs =
      test::runProgram({"emacs", "--batch", "-Q", "--eval", "(defvar dape-configs nil)", "-l",
                        contrib + "/emacs/zelk-dape.el", "--eval", "(provide 'dape)", "--eval",
                        "(let ((config (alist-get 'zelk-sim dape-configs)))"
                        " (princ (format \"%s %s %s %s\" (plist-get config 'command)"
                        " (plist-get config 'command-args) (plist-get config :request)"
                        " (plist-get config :acia))))"},
                       dir.path());
  if (emacs.exitCode == -1)
    GTEST_SKIP() << "emacs is not installed (Debian: emacs-nox)";
  EXPECT_EQ(0, emacs.exitCode) << emacs.err;
  EXPECT_EQ("zelk-sim (--dap) launch 0x8000", emacs.out);
}

// node loads the VS Code extension with a stand-in of VS Code's module: it registers zelk-sim
// --dap as the adapter of the debugger its package contributes, whose launch attributes are the
// adapter's.
TEST(SimDap, TheVsCodeExtensionContributesTheDebugger) {
  test::TempDir dir;
  dir.write("check.js", R"(const Module = require('module');
const registered = {};
const vscode = {
  workspace: { getConfiguration: () => ({ get: () => undefined }) },
  debug: { registerDebugAdapterDescriptorFactory: (type, factory) => { registered[type] = factory; } },
  DebugAdapterExecutable: function (command, args) { this.command = command; this.args = args; },
};
const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'vscode' ? vscode : load.call(this, request, ...rest);
};
const extension = require(')" +
                            contrib + R"(/vscode/zelk-sim-debug/extension.js');
const pkg = require(')" + contrib +
                            R"(/vscode/zelk-sim-debug/package.json');
const launch = require('fs').readFileSync(')" +
                            contrib + R"(/vscode/launch.json', 'utf8');
extension.activate({ subscriptions: [] });
const executable = registered['zelk-sim'].createDebugAdapterDescriptor();
const debuggerRow = pkg.contributes.debuggers[0];
const configuration = JSON.parse(launch.replace(/^\s*\/\/.*$/mg, '')).configurations[0];
console.log([executable.command, executable.args.join(' '), debuggerRow.type,
  Object.keys(debuggerRow.configurationAttributes.launch.properties).join(','),
  configuration.type, Object.keys(configuration).filter(key =>
    !(key in debuggerRow.configurationAttributes.launch.properties)).join(',')].join('\n'));
)");
  test::Process node = test::runProgram({"node", "check.js"}, dir.path());
  if (node.exitCode == -1)
    GTEST_SKIP() << "node is not installed (Debian: nodejs)";
  EXPECT_EQ(0, node.exitCode) << node.err;
  EXPECT_EQ(
      "zelk-sim\n--dap\nzelk-sim\nprogram,debugFile,cpu,acia,load,start,maxCycles,stopOnEntry\n"
      "zelk-sim\ntype,request,name\n",
      node.out);
}

} // namespace
} // namespace zelk
