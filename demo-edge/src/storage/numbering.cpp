/*
 * Numbers documents per outlet and financial year from rows in the counters table.
 * nextDocumentNumber turns the date into a year, makes it part of the counter's scope and formats
 * the next value. outletDate supplies such a date from a UTC instant and the outlet's zone.
 */
#include "storage/numbering.hpp"

#include "storage/zone.hpp"

#include <cstdio>

namespace edge {

std::int64_t nextInSequence(Db& db, const std::string& scope, std::int64_t start) {
    // A new scope stores `start`; a known one adds one. The SELECT must share the transaction to
    // read this very number.
    db.prepare(
          "INSERT INTO counters (scope, value) VALUES (?, ?) ON CONFLICT (scope) DO UPDATE SET "
          "value = value + 1")
        .with(scope, start)
        .run();
    auto s = db.prepare("SELECT value FROM counters WHERE scope = ?").with(scope);
    s.step();
    return s.integer(0);
}

std::string outletTimezone(Db& db, const std::string& outletId) {
    auto s = db.prepare("SELECT timezone FROM outlets WHERE id = ?").with(outletId);
    return s.step() ? s.text(0) : std::string("UTC");
}

std::string outletDate(Db& db, const std::string& outletId, std::int64_t utcMillis) {
    return localDate(outletTimezone(db, outletId), utcMillis);
}

std::string financialYear(const std::string& date) {
    int year = std::stoi(date.substr(0, 4));
    int month = std::stoi(date.substr(5, 2));
    // January to March belong to the year before: 2026-03-31 gives "2526".
    int start = month >= 4 ? year : year - 1;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d%02d", start % 100, (start + 1) % 100);
    return buffer;
}

std::string nextDocumentNumber(Db& db, const std::string& outletId, const std::string& series,
                               const std::string& prefix, const std::string& date) {
    std::string fy = financialYear(date);
    // The year in the scope restarts the sequence each April; a new prefix continues it.
    std::int64_t seq = nextInSequence(db, series + ":" + outletId + ":" + fy);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(seq));
    return prefix + "/" + fy + "/" + buffer;
}

}  // namespace edge
