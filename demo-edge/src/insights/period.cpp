/*
 * Turns first and last calendar dates into a Period whose UTC limits run from local midnight to
 * the midnight after the last day. Dates from a query pass through dayOf and the order and length
 * checks in periodOf before any midnight is looked up. lastDays builds its range directly from a
 * given today and skips those checks.
 */
#include "insights/period.hpp"

#include "core/query.hpp"
#include "storage/zone.hpp"

#include <chrono>
#include <regex>

namespace edge {
namespace {

std::optional<std::chrono::sys_days> dayOf(const std::string& date) {
    static const std::regex shape("^(\\d{4})-(\\d{2})-(\\d{2})$");
    std::smatch parts;
    if (!std::regex_match(date, parts, shape)) return std::nullopt;
    // The pattern admits dates such as 2023-02-30, which ok() then rejects. Ending at year 9998
    // keeps the day after the last one within four digits.
    std::chrono::year_month_day ymd{std::chrono::year{std::stoi(parts[1])},
                                    std::chrono::month{static_cast<unsigned>(std::stoi(parts[2]))},
                                    std::chrono::day{static_cast<unsigned>(std::stoi(parts[3]))}};
    if (!ymd.ok() || ymd.year() < std::chrono::year{2000} || ymd.year() > std::chrono::year{9998})
        return std::nullopt;
    return std::chrono::sys_days{ymd};
}

}  // namespace

ApiResult<Period> periodOf(const std::string& zone, const std::string& from,
                           const std::string& to) {
    auto first = dayOf(from);
    if (!first) return fieldError("from", "Give the first day as a date, YYYY-MM-DD.");
    auto last = dayOf(to);
    if (!last) return fieldError("to", "Give the last day as a date, YYYY-MM-DD.");
    // Both ends count, so equal dates give 1 and 2024-03-01 to 2024-03-07 gives 7. Clock changes
    // do not affect this count of calendar days.
    std::int64_t days = (*last - *first).count() + 1;
    if (days < 1) return fieldError("to", "The last day cannot be before the first day.");
    if (days > kMaxPeriodDays)
        return fieldError("to", "Choose at most " + std::to_string(kMaxPeriodDays) + " days.");
    return Period{from, to, *localMidnight(zone, from), *localMidnight(zone, addDays(to, 1)), days};
}

ApiResult<std::optional<Period>> queryPeriod(const std::string& query, const std::string& zone) {
    auto params = parseQuery(query);
    bool hasFrom = params.contains("from"), hasTo = params.contains("to");
    // Neither name is a valid request, while just one is an error on the absent field.
    if (!hasFrom && !hasTo) return std::nullopt;
    if (!hasFrom) return fieldError("from", "Give the first day of the period too.");
    if (!hasTo) return fieldError("to", "Give the last day of the period too.");
    auto period = periodOf(zone, params["from"], params["to"]);
    if (!period) return std::unexpected(period.error());
    return *period;
}

Period lastDays(const std::string& zone, const std::string& today, std::int64_t days) {
    // Today is one of the days: 7 days ending 2024-03-07 start 6 days earlier, on 2024-03-01.
    std::string from = addDays(today, static_cast<int>(1 - days));
    return Period{from, today, *localMidnight(zone, from), *localMidnight(zone, addDays(today, 1)),
                  days};
}

}  // namespace edge
