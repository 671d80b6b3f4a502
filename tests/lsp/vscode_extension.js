// The VS Code extension of contrib/vscode/zelk-lsp with the real vscode-languageclient (from
// the npm registry, in the folder NODE_MODULES names) and zelk-lsp ($ZELK_LSP): VS Code itself
// is not there, so the module "vscode" is a stand-in that answers every call with another
// stand-in, and the extension's setting zelk.server.path with $ZELK_LSP. The extension is
// activated as VS Code activates it; its client starts the server, which must answer the
// handshake with every feature, the diagnostics of an opened example and a hover.
//
//   node vscode_extension.js EXTENSION_DIR EXAMPLES_DIR      (prints "all passed" at the end)
'use strict';

const assert = require('assert');
const fs = require('fs');
const Module = require('module');
const path = require('path');

const [extensionDir, examplesDir] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
assert.deepStrictEqual(manifest.activationEvents, ['onLanguage:zelk']);
assert.ok(manifest.contributes.languages[0].extensions.includes('.zlk'));
assert.ok(manifest.dependencies['vscode-languageclient']);
assert.ok(fs.existsSync(path.join(extensionDir, manifest.main)));
console.log('ok: the manifest');

// Anything VS Code's API is asked for: a function that returns another of its kind, with
// properties of its kind, thenable never, iterable as empty.
function standIn(name) {
  const target = function () {};
  return new Proxy(target, {
    get(_, key) {
      if (key === 'then') return undefined;
      if (key === Symbol.iterator) return function* () {};
      if (key === Symbol.toPrimitive) return () => name;
      if (key === 'length') return 0;
      return standIn(name + '.' + String(key));
    },
    // The messages shown to the user return a promise of the button pressed: none.
    apply() { return /^window\.show/.test(name) ? Promise.resolve(undefined) : standIn(name + '()'); },
    construct() { return standIn('new ' + name); },
  });
}

const settings = { 'server.path': process.env.ZELK_LSP };
const vscode = new Proxy({}, {
  get(_, key) {
    if (key === 'version') return '1.90.0';
    if (key === 'workspace') {
      return new Proxy({}, {
        get(__, member) {
          if (member === 'getConfiguration')
            return () => ({ get: (name, fallback) => settings[name] ?? fallback });
          if (member === 'textDocuments' || member === 'workspaceFolders') return [];
          return standIn('workspace.' + String(member));
        },
      });
    }
    return standIn(String(key));
  },
});
const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'vscode' ? vscode : load.call(this, request, ...rest);
};

async function main() {
  const extension = require(path.join(path.resolve(extensionDir), manifest.main));
  assert.strictEqual(extension.serverOptions().command, process.env.ZELK_LSP);
  const context = { subscriptions: [] };
  const started = extension.activate(context);
  const timeout = (ms) => new Promise((_, reject) => setTimeout(() => reject(new Error(
    'no answer in ' + ms + ' ms')), ms));
  // The client whose start activate returned.
  await Promise.race([started, timeout(20000)]).catch((error) => {
    throw new Error('the client did not start: ' + error.message);
  });
  console.log('ok: the extension started zelk-lsp through vscode-languageclient');
  const running = extension.client();
  const capabilities = running.initializeResult.capabilities;
  for (const provider of ['hoverProvider', 'definitionProvider', 'referencesProvider',
    'documentSymbolProvider', 'renameProvider'])
    assert.ok(capabilities[provider], provider);
  console.log('ok: the handshake announces every feature');
  const file = path.join(examplesDir, 'hello.zlk');
  const uri = 'file://' + path.resolve(file);
  const text = fs.readFileSync(file, 'utf8');
  const published = new Promise((resolve) => running.onNotification(
    'textDocument/publishDiagnostics', (params) => { if (params.uri === uri) resolve(params); }));
  await running.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'zelk', version: 1, text } });
  const diagnostics = await Promise.race([published, timeout(20000)]);
  assert.deepStrictEqual(diagnostics.diagnostics, []);
  console.log('ok: the diagnostics of hello.zlk');
  const lines = text.split('\n');
  const line = lines.findIndex((l) => /^[a-z]\w*\s+equ\s/.test(l));
  const hover = await running.sendRequest('textDocument/hover', {
    textDocument: { uri }, position: { line, character: 1 } });
  assert.ok(/\$[0-9a-f]{4} \(\d+\)/.test(hover.contents.value), JSON.stringify(hover));
  console.log('ok: a hover');
  await Promise.race([extension.deactivate(), timeout(10000)]);
  console.log('all passed');
}

main().then(() => process.exit(0), (error) => {
  console.log('FAILED: ' + (error && error.stack || error));
  process.exit(1);
});
