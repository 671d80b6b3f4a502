// The VS Code extension of ZELK sources: starts zelk-lsp, the language server of ZELK, for the
// files of language zelk (*.zlk), through the vscode-languageclient package.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

// The server's command line: the program the setting zelk.server.path names.
function serverOptions() {
  const command = vscode.workspace.getConfiguration('zelk').get('server.path', 'zelk-lsp');
  return { command, args: [], transport: TransportKind.stdio };
}

function activate(context) {
  const clientOptions = {
    documentSelector: [{ scheme: 'file', language: 'zelk' }],
  };
  client = new LanguageClient('zelk-lsp', 'ZELK language server', serverOptions(), clientOptions);
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serverOptions, client: () => client };
