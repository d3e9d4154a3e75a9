#pragma once
#include "storage/db.hpp"

namespace edge {

// The outlet columns and menu copy links this module adds; runs on every start.
void migrateOutlets(Db& db);

}  // namespace edge
