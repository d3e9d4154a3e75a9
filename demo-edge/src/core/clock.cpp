/*
 * Reads the system clock as milliseconds since the Unix epoch and formats such counts as
 * fixed-width UTC text, so for four-digit years comparing two strings compares their times.
 */
#include "core/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace edge {

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string nowIso() { return isoFromMillis(nowMillis()); }

std::string isoFromMillis(std::int64_t ms) {
    // 1500 ms splits into second 1 and, below, the remainder printed as .500.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buffer;
}

}  // namespace edge
