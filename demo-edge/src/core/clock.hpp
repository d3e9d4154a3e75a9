#pragma once
#include <cstdint>
#include <string>

namespace edge {

// UTC, ISO 8601 with milliseconds: 2026-12-15T04:31:00.123Z
std::string nowIso();
std::int64_t nowMillis();  // wall clock, shared by every node of a replicated cluster
std::string isoFromMillis(std::int64_t millis);

}  // namespace edge
