#pragma once
// Business dates and gapless document numbers. A number is taken inside the
// caller's write transaction, so a rolled-back command leaves no gap and two
// commands never share one.
#include "storage/db.hpp"

#include <cstdint>
#include <string>

namespace edge {

// The next value of the counter `scope`, starting at `start`.
std::int64_t nextInSequence(Db& db, const std::string& scope, std::int64_t start = 1);

// The outlet's IANA time zone; "UTC" when it has none.
std::string outletTimezone(Db& db, const std::string& outletId);

// The outlet's local calendar date ("YYYY-MM-DD") at `utcMillis`.
std::string outletDate(Db& db, const std::string& outletId, std::int64_t utcMillis);

// The Indian financial year (1 April – 31 March) of a "YYYY-MM-DD" date as
// four digits: "2627" for 1 April 2026 to 31 March 2027.
std::string financialYear(const std::string& date);

// "${prefix}/${FY}/${seq}" with the next number of the outlet's sequence
// `series` for the financial year of `date`; seq has six digits.
std::string nextDocumentNumber(Db& db, const std::string& outletId, const std::string& series,
                               const std::string& prefix, const std::string& date);

}  // namespace edge
