#pragma once
#include "storage/db.hpp"

namespace edge {

// The orders' own columns beyond the core tables; runs on every start.
void migrateOrders(Db& db);

}  // namespace edge
