-- nvim-dap: zelk-sim as the debug adapter of ZELK programs. Load it from init.lua
-- (dofile('/path/to/contrib/nvim/zelk-dap.lua')) after nvim-dap; a source's program is the
-- .s19 that "zelk -s -g FILE.zlk" writes beside it. The configurations are those of the file
-- type zelk, which contrib/vim/ftdetect gives to *.zlk.
local ok, dap = pcall(require, 'dap')
if not ok then
  return
end

dap.adapters['zelk-sim'] = {
  type = 'executable',
  command = 'zelk-sim',
  args = { '--dap' },
}

dap.configurations.zelk = {
  {
    type = 'zelk-sim',
    request = 'launch',
    name = 'Run the program in zelk-sim',
    program = function()
      return vim.fn.expand('%:p:r') .. '.s19'
    end,
    acia = '0x8000',
    stopOnEntry = true,
  },
}
