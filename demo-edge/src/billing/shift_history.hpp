#pragma once
// Every cash shift opened on an outlet's calendar day, with its float, cash
// in and out, expected and counted cash, variance, notes, and who opened and
// closed it when; nothing for a date that is not a calendar date.
#include "core/api.hpp"
#include "storage/db.hpp"

#include <optional>
#include <string>

namespace edge {

std::optional<json::array> shiftsOfDay(Db& db, const std::string& outletId,
                                       const std::string& date);

}  // namespace edge
