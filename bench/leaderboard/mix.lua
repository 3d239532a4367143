-- wrk: nine top-15 reads to one score submission, by players whose tokens the benchmark seeded
-- (LB_TOKENS names a Lua file returning them); each thread counts the answers of 5xx and of 4xx.
local threads = {}
local tokens = dofile(os.getenv("LB_TOKENS"))

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

function init(args)
  counter = 0
  errors5xx = 0
  errors4xx = 0
  prefix = "bench-run-" .. os.time() .. "-" .. tid .. "-"
  math.randomseed(os.time() + tid)
end

function request()
  counter = counter + 1
  if counter % 10 ~= 0 then
    return wrk.format("GET", "/v1/boards/LiveLeader/top")
  end
  local token = tokens[(counter / 10 + tid) % #tokens + 1]
  local body = '{"board":"LiveLeader","score":' .. math.random(0, 60) .. ',"runId":"' .. prefix .. counter .. '"}'
  return wrk.format("POST", "/v1/scores",
    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. token }, body)
end

function response(status, headers, body)
  if status >= 500 then errors5xx = errors5xx + 1 elseif status >= 400 then errors4xx = errors4xx + 1 end
end

function done(summary, latency, requests)
  local e5, e4 = 0, 0
  for _, t in ipairs(threads) do
    e5 = e5 + t:get("errors5xx")
    e4 = e4 + t:get("errors4xx")
  end
  io.write(string.format("answers 5xx: %d, 4xx: %d\n", e5, e4))
end
