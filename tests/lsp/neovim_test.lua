-- Neovim's own client and quiz-check --lsp, on the file named by QUIZ_FILE:
-- the diagnostics once the file is opened; after a change that adds a
-- trap and one that mends another; a quick fix and the fix of all applied;
-- a hover. What it saw goes to QUIZ_OUT as JSON.
local file = os.getenv("QUIZ_FILE")
local out = os.getenv("QUIZ_OUT")
local seen = {}

vim.cmd("edit " .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({
  name = "quiz-check",
  cmd = { "quiz-check", "--lsp" },
  root_dir = vim.fn.fnamemodify(file, ":p:h"),
})
vim.lsp.buf_attach_client(buffer, client)

-- Waits for diagnostics other than those last seen.
local last = nil
local function diagnostics()
  vim.wait(10000, function()
    local now = vim.diagnostic.get(buffer)
    return #now > 0 and vim.inspect(now) ~= last
  end, 20)
  local now = vim.diagnostic.get(buffer)
  last = vim.inspect(now)
  table.sort(now, function(a, b)
    return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col)
  end)
  local list = {}
  for _, d in ipairs(now) do
    table.insert(list, { d.lnum, d.col, d.code or (d.user_data and d.user_data.lsp.code), d.message })
  end
  return list
end

seen.opened = diagnostics()

-- A blank before an answer (a trap) on line 3, and line 4's two words mended.
vim.api.nvim_buf_set_text(buffer, 2, 4, 2, 4, { " " })
vim.api.nvim_buf_set_lines(buffer, 3, 4, false, { "Sky?,blue" })
seen.changed = diagnostics()

local lsp = vim.lsp.get_client_by_id(client)
local function actions(only, line)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buffer) },
    range = { start = { line = line, character = 0 }, ["end"] = { line = line, character = 80 } },
    context = { diagnostics = {}, only = only },
  }
  local reply = lsp.request_sync("textDocument/codeAction", params, 10000, buffer)
  return reply and reply.result or {}
end

-- The quick fix on line 3, then the fix of all.
local quick = actions({ "quickfix" }, 2)
seen.quickfixes = #quick
if quick[1] then
  vim.lsp.util.apply_workspace_edit(quick[1].edit, lsp.offset_encoding)
end
seen.afterQuickFix = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)
local all = actions({ "source.fixAll" }, 0)
if all[1] then
  vim.lsp.util.apply_workspace_edit(all[1].edit, lsp.offset_encoding)
end
seen.afterFixAll = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)

local hover = lsp.request_sync("textDocument/hover", {
  textDocument = { uri = vim.uri_from_bufnr(buffer) },
  position = { line = 4, character = 1 },
}, 10000, buffer)
seen.hover = hover and hover.result and hover.result.contents.value or vim.NIL

vim.fn.writefile({ vim.fn.json_encode(seen) }, out)
vim.lsp.stop_client(client)
vim.cmd("qa!")
