// The zelk-sim debugger for VS Code: the adapter is zelk-sim itself, found on the PATH, run with
// --dap (set "zelk-sim.path" in the settings to use another one).
const vscode = require('vscode');

function activate(context) {
  const factory = {
    createDebugAdapterDescriptor() {
      const program = vscode.workspace.getConfiguration('zelk-sim').get('path') || 'zelk-sim';
      return new vscode.DebugAdapterExecutable(program, ['--dap']);
    },
  };
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('zelk-sim', factory));
}

function deactivate() {}

module.exports = { activate, deactivate };
