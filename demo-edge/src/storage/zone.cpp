/*
 * Converts between UTC instants and local calendar dates with the system's TZif files. find loads
 * a zone by name once, through validName and parse, and keeps the result in a cache shared by all
 * threads. zoneOffsetSeconds picks the offset in force from that zone, and localDate and
 * localMidnight do their arithmetic with it. addDays needs no zone, since it works on the calendar
 * alone.
 */
#include "storage/zone.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace edge {
namespace {

struct Zone {
    std::vector<std::int64_t> transitions;  // UTC seconds, ascending
    std::vector<std::uint8_t> typeOf;       // type index after each transition
    std::vector<std::int32_t> offsets;      // per type
    std::int32_t initial = 0;
};

// The name becomes part of a file path, so a leading slash and ".." are refused, as is any
// character outside letters, digits and / _ - +.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' ||
        name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
              c == '+'))
            return false;
    return true;
}

// Reads a big-endian number. Four bytes pass through int32_t to keep their sign: FF FF B9 B0
// becomes -18000, an offset five hours behind UTC, instead of 4294949296.
std::int64_t be(const std::string& d, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// TZif: the version-2 block with 64-bit times follows a version-1 block.
std::optional<Zone> parse(const std::string& d) {
    auto counts = [&](std::size_t at, std::int64_t out[6]) {
        if (d.size() < at + 44 || d.compare(at, 4, "TZif") != 0) return false;
        for (int i = 0; i < 6; ++i) out[i] = be(d, at + 20 + 4 * i, 4);
        return true;
    };
    std::int64_t c[6];
    if (!counts(0, c)) return std::nullopt;
    bool v2 = d[4] >= '2';
    std::size_t at = 44;
    int timeBytes = 4;
    if (v2) {
        // Skips the version-1 data: 4-byte times, one type index per time, 6-byte type records,
        // abbreviation text, 8-byte leap records and two sets of flags. The second header then
        // replaces the counts in c.
        at += c[3] * 4 + c[3] + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
        if (!counts(at, c)) return std::nullopt;
        at += 44;
        timeBytes = 8;
    }
    auto [isut, isstd, leap, timecnt, typecnt, charcnt] =
        std::tuple(c[0], c[1], c[2], c[3], c[4], c[5]);
    (void)isut, (void)isstd, (void)leap, (void)charcnt;
    // At least one type is needed because offsets[0] is read below. Two changes and two types with
    // 64-bit times take 2 * 9 + 2 * 6 = 30 bytes.
    if (typecnt < 1 || d.size() < at + timecnt * (timeBytes + 1) + typecnt * 6) return std::nullopt;
    Zone z;
    for (std::int64_t i = 0; i < timecnt; ++i)
        z.transitions.push_back(be(d, at + i * timeBytes, timeBytes));
    at += timecnt * timeBytes;
    for (std::int64_t i = 0; i < timecnt; ++i)
        z.typeOf.push_back(static_cast<std::uint8_t>(d[at + i]));
    at += timecnt;
    for (std::int64_t i = 0; i < typecnt; ++i)
        z.offsets.push_back(static_cast<std::int32_t>(be(d, at + i * 6, 4)));
    // Checked once here, so zoneOffsetSeconds can index offsets without a test.
    for (auto t : z.typeOf)
        if (t >= z.offsets.size()) return std::nullopt;
    z.initial = z.offsets[0];
    return z;
}

const Zone* find(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<Zone>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::optional<Zone> zone;
        if (validName(name)) {
            std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
            std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            zone = parse(data);
        }
        it = cache.emplace(name, std::move(zone)).first;
    }
    // The pointer outlives the lock: map entries do not move and none is erased. Failures are
    // cached too, so a zone file added later is not seen until the process restarts.
    return it->second ? &*it->second : nullptr;
}

}  // namespace

std::int64_t zoneOffsetSeconds(const std::string& name, std::int64_t utcSeconds) {
    const Zone* z = find(name);
    if (!z) return 0;
    std::int64_t offset = z->initial;
    // After the last listed change the last offset holds; the database lists
    // changes well ahead of any date an outlet is open.
    for (std::size_t i = 0; i < z->transitions.size() && z->transitions[i] <= utcSeconds; ++i)
        offset = z->offsets[z->typeOf[i]];
    return offset;
}

bool knownZone(const std::string& zone) { return find(zone) != nullptr; }

std::string localDate(const std::string& zone, std::int64_t utcMillis) {
    // Division truncates toward zero, so a negative remainder takes one off to round down: -1 ms
    // is second -1, not 0. The day count below does the same.
    std::int64_t seconds = utcMillis / 1000 - (utcMillis % 1000 < 0 ? 1 : 0);
    std::int64_t local = seconds + zoneOffsetSeconds(zone, seconds);
    std::chrono::sys_days day{std::chrono::days{local / 86400 - (local % 86400 < 0 ? 1 : 0)}};
    std::chrono::year_month_day ymd{day};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer;
}

std::optional<std::int64_t> localMidnight(const std::string& zone, const std::string& date) {
    using namespace std::chrono;
    int y = std::stoi(date.substr(0, 4));
    unsigned m = static_cast<unsigned>(std::stoi(date.substr(5, 2)));
    unsigned d = static_cast<unsigned>(std::stoi(date.substr(8, 2)));
    year_month_day ymd{year{y}, month{m}, day{d}};
    if (!ymd.ok()) return std::nullopt;
    std::int64_t utcMidnight = duration_cast<seconds>(sys_days{ymd}.time_since_epoch()).count();
    // The offset in force at local midnight: guess with the offset at UTC
    // midnight, then correct once with the offset at the guessed instant.
    std::int64_t guess = utcMidnight - zoneOffsetSeconds(zone, utcMidnight);
    // If clocks go from +10 to +11 hours at 16:00 UTC the evening before, UTC midnight gives +11
    // and a guess of 13:00; +10 holds there, so the answer is 14:00 UTC.
    return (utcMidnight - zoneOffsetSeconds(zone, guess)) * 1000;
}

std::string addDays(const std::string& date, int days) {
    using namespace std::chrono;
    year_month_day ymd{year{std::stoi(date.substr(0, 4))},
                       month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                       day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    // Going through a day count carries over month ends and leap days: 2026-02-28 plus 1 is
    // 2026-03-01.
    year_month_day next{sys_days{ymd} + std::chrono::days{days}};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    return buffer;
}

}  // namespace edge
