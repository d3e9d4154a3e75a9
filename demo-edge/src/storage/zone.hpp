#pragma once
// Calendar dates in an outlet's time zone, from the system's zone database
// (no process-wide TZ switching, which would race between worker threads).
#include <cstdint>
#include <optional>
#include <string>

namespace edge {

// UTC offset in seconds of `zone` (an IANA name) at `utcSeconds`; 0 for an
// unknown or malformed name.
std::int64_t zoneOffsetSeconds(const std::string& zone, std::int64_t utcSeconds);
// Whether the system's zone database knows `zone`.
bool knownZone(const std::string& zone);
// "YYYY-MM-DD" of `utcMillis` in `zone`.
std::string localDate(const std::string& zone, std::int64_t utcMillis);
// UTC milliseconds of local midnight starting `date` ("YYYY-MM-DD") in
// `zone`; nothing for a date that does not exist.
std::optional<std::int64_t> localMidnight(const std::string& zone, const std::string& date);
// `date` moved by `days` calendar days (negative goes back).
std::string addDays(const std::string& date, int days);

}  // namespace edge
