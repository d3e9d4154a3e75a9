// The day's cash shifts, closed ones included, so a close and its variance
// stay readable after the drawer is counted.
#include "billing/shift_history.hpp"

#include "core/clock.hpp"
#include "storage/numbering.hpp"
#include "storage/zone.hpp"

#include <regex>

namespace edge {

// Turns the local date into the instants of its two midnights and selects the shifts opened from
// the first up to, but not including, the second. A shift that runs past midnight therefore stays
// with the day it was opened on.
std::optional<json::array> shiftsOfDay(Db& db, const std::string& outletId,
                                       const std::string& date) {
    // Checks the shape only: 2024-13-45 matches, so the test of the two midnights below is still
    // needed.
    static const std::regex shape("^\\d{4}-\\d{2}-\\d{2}$");
    if (!std::regex_match(date, shape)) return std::nullopt;
    std::string tz = outletTimezone(db, outletId);
    auto start = localMidnight(tz, date);
    // The end is the next local midnight, not the start plus 24 hours, because a day on which the
    // clocks change lasts 23 or 25.
    auto end = localMidnight(tz, addDays(date, 1));
    if (!start || !end) return std::nullopt;
    // The bounds are compared with opened_at as ISO text, which sorts by time only while both use
    // the same format. The left joins keep a shift that has no closer yet.
    auto s =
        db.prepare(
              "SELECT s.id, s.status, s.version, s.opening_minor, s.counted_minor,"
              " s.expected_minor, s.variance_minor, s.notes, s.opened_at,"
              " COALESCE(o.name, ''), s.closed_at, COALESCE(c.name, ''),"
              " (SELECT COALESCE(SUM(CASE WHEN m.amount_minor > 0 THEN m.amount_minor END), 0)"
              "  FROM cash_moves m WHERE m.outlet_id = s.outlet_id AND m.shift_id = s.id),"
              " (SELECT COALESCE(-SUM(CASE WHEN m.amount_minor < 0 THEN m.amount_minor END), 0)"
              "  FROM cash_moves m WHERE m.outlet_id = s.outlet_id AND m.shift_id = s.id)"
              " FROM cash_shifts s LEFT JOIN users o ON o.id = s.opened_by"
              " LEFT JOIN users c ON c.id = s.closed_by"
              " WHERE s.outlet_id = ? AND s.opened_at >= ? AND s.opened_at < ?"
              " ORDER BY s.opened_at, s.id")
            .with(outletId, isoFromMillis(*start), isoFromMillis(*end));
    json::array shifts;
    while (s.step()) {
        bool closed = s.text(1) == "closed";
        // Both are positive or zero: moves of +500, -200 and -100 read as 500 in and 300 out. With
        // an opening float of 1000, an open shift then expects 1200.
        std::int64_t cashIn = s.integer(12), cashOut = s.integer(13);
        // An open shift's expectation moves with every cash settlement.
        std::int64_t expected = closed ? s.integer(5) : s.integer(3) + cashIn - cashOut;
        json::object shift{{"id", s.text(0)},
                           {"status", s.text(1)},
                           {"version", s.integer(2)},
                           {"opening_minor", s.integer(3)},
                           {"cash_in_minor", cashIn},
                           {"cash_out_minor", cashOut},
                           {"expected_minor", expected},
                           {"counted_minor", nullptr},
                           {"variance_minor", nullptr},
                           {"notes", s.text(7)},
                           {"opened_at", s.text(8)},
                           {"opened_by", s.text(9)},
                           {"closed_at", nullptr},
                           {"closed_by", nullptr}};
        // The four keys are present for an open shift too, as null, so a reader can tell "not
        // counted" from a count of 0.
        if (closed) {
            shift["counted_minor"] = s.integer(4);
            shift["variance_minor"] = s.integer(6);
            shift["closed_at"] = s.text(10);
            shift["closed_by"] = s.text(11);
        }
        shifts.push_back(std::move(shift));
    }
    return shifts;
}

}  // namespace edge
