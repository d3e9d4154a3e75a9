-- A 64 KiB JSON POST, the size of a large order or settings change.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local filler = string.rep("x", 65536 - 16)
wrk.body = '{"pad":"' .. filler .. '"}' .. string.rep(" ", 65536 - 10 - #filler)
