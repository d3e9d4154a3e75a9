#pragma once
#include "storage/db.hpp"

#include <span>
#include <string_view>

namespace edge {

// Brings the database to the newest schema; each step runs once, in order,
// and records itself in PRAGMA user_version. Steps that move secrets to
// digests use the capability key.
void migrate(Db& db, std::string_view capabilityKey);

// A module's own schema steps, versioned apart from the core under `key` in
// the meta table so each module grows on its own; each step runs once, in
// order, in its own transaction.
void migrateModule(Db& db, std::string_view key, std::span<const char* const> steps);

}  // namespace edge
