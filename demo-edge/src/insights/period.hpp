#pragma once
// The stretch of the outlet's calendar an insight covers: whole local days,
// `from` and `to` both included, read from the query or given by a default.
#include "core/api.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace edge {

inline constexpr std::int64_t kMaxPeriodDays = 366;

struct Period {
    std::string from, to;                 // local dates, YYYY-MM-DD, inclusive
    std::int64_t startMs = 0, endMs = 0;  // [start, end) in UTC milliseconds
    std::int64_t days = 0;
};

// The period of `from`..`to` in `zone`; a field error for a date that is not
// one, `from` after `to` or more than kMaxPeriodDays days.
ApiResult<Period> periodOf(const std::string& zone, const std::string& from, const std::string& to);

// The period the query asks for with `from` and `to`; nothing when it names
// neither, so the read keeps its own default.
ApiResult<std::optional<Period>> queryPeriod(const std::string& query, const std::string& zone);

// The last `days` local days up to and including `today`.
Period lastDays(const std::string& zone, const std::string& today, std::int64_t days);

}  // namespace edge
