-- zelk-lsp with Neovim's built-in language client.
--
-- Put contrib/neovim and contrib/vim on 'runtimepath' (the second gives *.zlk files the
-- filetype zelk and its syntax), then in init.lua:
--
--   require('zelk_lsp').setup()                       -- zelk-lsp found on PATH
--   require('zelk_lsp').setup({ cmd = { '/opt/zelk/bin/zelk-lsp' } })
--
-- Every buffer of filetype zelk is then served by zelk-lsp: diagnostics as you type, K for
-- hover, gd-style jumps through vim.lsp.buf.definition(), and so on. The root of a buffer is the
-- directory of the nearest zelk_flags.txt above it (the server reads the program's command
-- line there), else the buffer's own directory.

local M = {}

-- The directory of the nearest zelk_flags.txt in the directory of path or above, else the
-- directory of path.
function M.root_dir(path)
  local dir = vim.fn.fnamemodify(path, ':p:h')
  local flags = vim.fn.findfile('zelk_flags.txt', dir .. ';')
  if flags ~= '' then
    return vim.fn.fnamemodify(flags, ':p:h')
  end
  return dir
end

-- One client per root, shared by the buffers under it.
local clients = {}

-- Starts zelk-lsp for the buffer, or attaches the buffer to the client of its root.
function M.start(bufnr, options)
  options = options or {}
  local root = M.root_dir(vim.api.nvim_buf_get_name(bufnr))
  local config = {
    name = 'zelk-lsp',
    cmd = options.cmd or { 'zelk-lsp' },
    root_dir = root,
    on_attach = options.on_attach,
    capabilities = options.capabilities,
  }
  if vim.lsp.start then
    return vim.lsp.start(config, { bufnr = bufnr })
  end
  -- Neovim 0.7 has no vim.lsp.start: the client is started and attached by hand.
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    id = vim.lsp.start_client(config)
    clients[root] = id
  end
  if id ~= nil then
    vim.lsp.buf_attach_client(bufnr, id)
  end
  return id
end

-- Serves every buffer of filetype zelk from now on.
function M.setup(options)
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'zelk',
    callback = function(args)
      M.start(args.buf, options)
    end,
  })
end

return M
