-- Neovim's built-in language client against zelk-lsp, started by contrib/neovim's
-- configuration: opens echo.zlk of a copy of the examples (with a zelk_flags.txt), waits for its
-- diagnostics, breaks a line and waits for the error, jumps to a macro's definition in the
-- include file and reads a hover in its floating window. Writes what it found to $ZELK_REPORT
-- and quits with exit code 0 when all passed, 1 otherwise.

local report = {}
local function say(text)
  table.insert(report, text)
end

local work = os.getenv('ZELK_WORK')
local examples = os.getenv('ZELK_EXAMPLES')

local published = {}
local default_publish = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
  published[result.uri] = (published[result.uri] or 0) + 1
  return default_publish(err, result, ctx, config)
end

local function check(condition, what)
  if not condition then
    error(what, 2)
  end
  say('ok: ' .. what)
end

local function line_of(buffer, needle)
  for number, text in ipairs(vim.api.nvim_buf_get_lines(buffer, 0, -1, false)) do
    local column = text:find(needle, 1, true)
    if column then
      return number, column
    end
  end
  error('no line holds ' .. needle)
end

local function run()
  vim.fn.mkdir(work, 'p')
  vim.fn.system({ 'cp', '-r', examples .. '/.', work })
  vim.fn.writefile({ '-Ilib echo.zlk' }, work .. '/zelk_flags.txt')
  vim.cmd('filetype on')
  require('zelk_lsp').setup({ cmd = { os.getenv('ZELK_LSP') } })

  vim.cmd('edit ' .. work .. '/echo.zlk')
  local buffer = vim.api.nvim_get_current_buf()
  check(vim.bo[buffer].filetype == 'zelk', 'echo.zlk has the filetype zelk')
  check(vim.wait(10000, function() return #vim.lsp.buf_get_clients(buffer) > 0 end),
        'zelk-lsp serves the buffer')
  local uri = vim.uri_from_bufnr(buffer)
  check(vim.wait(10000, function() return (published[uri] or 0) > 0 end), 'diagnostics came')
  check(#vim.diagnostic.get(buffer) == 0, 'the example has no error')

  local line = line_of(buffer, 'main    ldx')
  vim.api.nvim_buf_set_lines(buffer, line - 1, line, false, { 'main    ldq     rx+ring.get' })
  check(vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end),
        'the broken line is diagnosed')
  local diagnostic = vim.diagnostic.get(buffer)[1]
  check(diagnostic.message:lower():find('mnemonic', 1, true) ~= nil and
        diagnostic.message:find('ldq', 1, true) ~= nil and diagnostic.lnum == line - 1 and
        diagnostic.col == 8, 'the unknown mnemonic ldq: ' .. vim.inspect(diagnostic))

  local call, column = line_of(buffer, 'ring_init rx')
  vim.api.nvim_win_set_cursor(0, { call, column + 1 })
  vim.lsp.buf.definition()
  check(vim.wait(10000, function() return vim.api.nvim_buf_get_name(0):match('m6800%.inc$') end),
        'definition jumps into lib/m6800.inc')
  local definition = line_of(0, 'ring_init macro')
  check(vim.api.nvim_win_get_cursor(0)[1] == definition, 'at the line of ring_init macro')

  vim.cmd('buffer ' .. buffer)
  local equate = line_of(buffer, 'acia    equ')
  vim.api.nvim_win_set_cursor(0, { equate, 1 })
  vim.lsp.buf.hover()
  local text
  check(vim.wait(10000, function()
    for _, window in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(window).relative ~= '' then
        text = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(window), 0, -1,
                                                       false), '\n')
        return true
      end
    end
    return false
  end), 'a hover window opens')
  check(text:find('$8004 (32772)', 1, true) ~= nil, 'the hover shows acia = $8004: ' .. text)
end

local ok, failure = pcall(run)
if ok then
  say('all passed')
else
  say('FAILED: ' .. tostring(failure))
end
vim.fn.writefile(report, os.getenv('ZELK_REPORT'))
for _, client in ipairs(vim.lsp.get_active_clients()) do
  client.stop()
end
vim.cmd(ok and 'qall!' or 'cquit! 1')
