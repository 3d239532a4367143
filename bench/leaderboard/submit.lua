-- wrk: one player sends new runs of no distance (each a durable commit and a rank), so the player
-- stays where they are, at the bottom of the board (LB_TOKEN is the player's token, LB_BOARD the board).
local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

function init(args)
  counter = 0
  prefix = "bench-bottom-" .. os.time() .. "-" .. tid .. "-"
  headers = { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. os.getenv("LB_TOKEN") }
end

function request()
  counter = counter + 1
  return wrk.format("POST", "/v1/scores", headers,
    '{"board":"' .. os.getenv("LB_BOARD") .. '","score":0,"runId":"' .. prefix .. counter .. '"}')
end
