-- wrk: every request starts a guest session for a device the server has not seen.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

function init(args)
  counter = 0
  prefix = "bench-device-" .. os.time() .. "-" .. tid .. "-"
end

function request()
  counter = counter + 1
  return wrk.format("POST", "/v1/session", { ["Content-Type"] = "application/json" },
    '{"deviceSecret":"' .. prefix .. counter .. '"}')
end
