#pragma once
#include "storage/db.hpp"

namespace edge {

// The menu's own columns beyond the core tables; runs on every start.
void migrateMenu(Db& db);

}  // namespace edge
