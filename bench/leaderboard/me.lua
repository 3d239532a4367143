-- wrk: one player's own rank, again and again (LB_TOKEN is the player's token, LB_BOARD the board).
local path = "/v1/boards/" .. os.getenv("LB_BOARD") .. "/me"
local headers = { ["Authorization"] = "Bearer " .. os.getenv("LB_TOKEN") }

function request()
  return wrk.format("GET", path, headers)
end
