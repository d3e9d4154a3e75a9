#pragma once
// Calendar dates in an outlet's time zone, from the system's zone database
// (no process-wide TZ switching, which would race between worker threads).
#include <cstdint>
#include <string>

namespace edge {

// UTC offset in seconds of `zone` (an IANA name) at `utcSeconds`; 0 for an
// unknown or malformed name.
std::int64_t zoneOffsetSeconds(const std::string& zone, std::int64_t utcSeconds);
// Whether the system's zone database knows `zone`.
bool knownZone(const std::string& zone);
// "YYYY-MM-DD" of `utcMillis` in `zone`.
std::string localDate(const std::string& zone, std::int64_t utcMillis);

}  // namespace edge
