#pragma once
#include "db.hpp"

#include <string_view>

namespace edge {

// Brings the database to the newest schema; each step runs once, in order,
// and records itself in PRAGMA user_version. Steps that move secrets to
// digests use the capability key.
void migrate(Db& db, std::string_view capabilityKey);

}  // namespace edge
