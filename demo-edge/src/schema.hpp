#pragma once
#include "db.hpp"

namespace edge {

// Brings the database to the newest schema; each step runs once, in order,
// and records itself in PRAGMA user_version.
void migrate(Db& db);

}  // namespace edge
